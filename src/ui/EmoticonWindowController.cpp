/*
 * Runs the program's one emoticon picker, created on demand by create() and destroyed by
 * dispose(): a frameless translucent window with a grid of cells built from the emoticon table.
 * Cells post enter and exit notifications, which update the text and description labels. A click
 * posts the insert notification. Losing activation or choosing an emoticon starts a timer that
 * lowers the window's opacity step by step and then closes it. showOverWindow() ties the picker to
 * a parent window for stacking and closes it when that parent is destroyed.
 */
#include "ui/EmoticonWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/windows/InterfaceForm.h"
#include "ui/EmoticonCell.h"
#include "ui/EmoticonView.h"
#include "ui/Emoticons.h"
#include "ui/UINotifications.h"
#include "ui_EmoticonWindow.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>

EmoticonWindowController *EmoticonWindowController::s_instance = nullptr;

namespace {

constexpr int kColumns = 4;

} // namespace

EmoticonWindowController *EmoticonWindowController::create() {
    if (!s_instance) s_instance = new EmoticonWindowController;
    return s_instance;
}

// Null before create() and after dispose().
EmoticonWindowController *EmoticonWindowController::sharedInstance() {
    return s_instance;
}

void EmoticonWindowController::dispose() {
    delete s_instance;
    s_instance = nullptr;
}

EmoticonWindowController::EmoticonWindowController() {
    auto *view = new EmoticonView;
    Ui::EmoticonWindow form;
    InterfaceForm::setUp(form, view);
    window_ = view;
    emoticons_ = emoticons::readTable();
    fadeTimer_.setInterval(kFadeStepMs);
    connect(&fadeTimer_, &QTimer::timeout, this, &EmoticonWindowController::fadeOutTimer);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Both observers ignore notifications whose object is not an EmoticonCell.
    center.addObserver(this, QString::fromLatin1(kEnterEmoticon), nullptr, [this](const Notification &n) {
        if (auto *cell = qobject_cast<EmoticonCell *>(n.object)) enterEmoticon(cell);
    });
    center.addObserver(this, QString::fromLatin1(kExitEmoticon), nullptr, [this](const Notification &n) {
        if (auto *cell = qobject_cast<EmoticonCell *>(n.object)) exitEmoticon(cell);
    });
    QWidget *window = view;
    // Borderless, see-through where the background leaves it, and able to take the focus so that losing
    // it closes the picker.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setWindowOpacity(1.0);
    // The filter turns the window's activation and deactivation into windowDidBecomeKey and
    // windowDidResignKey.
    window->installEventFilter(this);
    description_ = form.description;
    text_ = form.text;
    QWidget *matrix = form.matrix;
    QGridLayout *grid = form.grid;
    // At most kCellCount cells, fewer if the table is shorter; with four columns, entry 5 goes to
    // row 1, column 1.
    for (int tag = 0; tag < kCellCount && tag < emoticons_.size(); ++tag) {
        const QVariantMap &entry = emoticons_[tag];
        auto *cell = new EmoticonCell(matrix);
        cell->setObjectName(QStringLiteral("emoticonCell%1").arg(tag));
        // A cell's text is its first text form, or empty when the entry lists none.
        cell->setText(entry.value(emoticons::asciiKey).toStringList().value(0));
        cell->setIcon(
            QIcon(QStringLiteral("%1/%2.png")
                      .arg(emoticons::kPictureFolder, entry.value(emoticons::filenameKey).toString())));
        // Names are shown as plain text, never read as markup.
        cell->setToolTip(Qt::convertFromPlainText(entry.value(emoticons::smileyNameKey).toString()));
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { selectEmoticon(cell); });
        grid->addWidget(cell, tag / kColumns, tag % kColumns);
        cells_ << cell;
    }
}

EmoticonWindowController::~EmoticonWindowController() {
    // Unregisters first, so no notification reaches this object's lambdas once it is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    delete window_.data();
}

void EmoticonWindowController::showOverWindow(QWidget *window, QAbstractButton *button) {
    // Clears any highlight a cell still shows from an earlier showing.
    for (EmoticonCell *cell : std::as_const(cells_))
        cell->setDrawBorder(false);
    // Drops the link to any earlier parent before a new one is made.
    disconnect(parentGone_);
    parentWindow_ = window;
    parentButton_ = button;
    QWidget *picker = window_;
    if (!picker) return;
    // The picker stays a window of its own, kept above its parent by the window system: a parent that
    // closes for good must not take the one picker of the program with it. It closes with its parent.
    if (window) {
        parentGone_ = connect(window, &QObject::destroyed, this, [this] { closePicker(); });
        // Forces the native window to exist, so windowHandle() below is not null.
        picker->winId();
        if (QWidget *top = window->window(); top && top->windowHandle())
            picker->windowHandle()->setTransientParent(top->windowHandle());
    }
    picker->show();
    picker->raise();
    picker->activateWindow();
    // Resets the opacity to full at once, without waiting for the activation event.
    windowDidBecomeKey();
}

void EmoticonWindowController::selectEmoticon(const EmoticonCell *cell) {
    if (!cell) return;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kInsertEmoticon), this,
                                             {{QStringLiteral("text"), cell->text()}});
    startFadeOut();
}

void EmoticonWindowController::windowDidBecomeKey() {
    alpha_ = 1.0;
    if (QWidget *picker = window_) picker->setWindowOpacity(alpha_);
}

void EmoticonWindowController::windowDidResignKey() {
    startFadeOut();
}

void EmoticonWindowController::startFadeOut() {
    // Restarting an active timer is avoided, so a choice followed by deactivation still fades at
    // one pace.
    if (!fadeTimer_.isActive()) fadeTimer_.start();
}

void EmoticonWindowController::fadeOutTimer() {
    // Each tick lowers the opacity by one step and closes once it is within half a step of zero,
    // so floating-point leftovers cannot add a tick: with a step of 0.25 it goes 1, 0.75, 0.5,
    // 0.25, 0 and then closes.
    if (alpha_ > kFadeStep / 2) {
        alpha_ -= kFadeStep;
        if (QWidget *picker = window_) picker->setWindowOpacity(std::max(0.0, alpha_));
        return;
    }
    closePicker();
}

void EmoticonWindowController::closePicker() {
    disconnect(parentGone_);
    parentWindow_ = nullptr;
    parentButton_ = nullptr;
    if (QWidget *picker = window_) {
        picker->close();
        // Detaches from the parent so a later showing starts without a stale link.
        if (QWindow *handle = picker->windowHandle()) handle->setTransientParent(nullptr);
    }
    fadeTimer_.stop(); // after the close, which takes the focus away
}

void EmoticonWindowController::enterEmoticon(const EmoticonCell *cell) {
    const QString form = cell->text();
    if (text_) text_->setText(form);
    // The first entry listing this text form supplies the description.
    for (const QVariantMap &entry : std::as_const(emoticons_))
        if (entry.value(emoticons::asciiKey).toStringList().contains(form)) {
            if (description_) description_->setText(entry.value(emoticons::smileyNameKey).toString());
            break;
        }
}

void EmoticonWindowController::exitEmoticon(const EmoticonCell *cell) {
    // Clears only while the labels still show this cell's text, so an exit that arrives after the
    // next cell's enter leaves that cell's text alone.
    if (!text_ || text_->text() != cell->text()) return;
    text_->clear();
    if (description_) description_->clear();
}

bool EmoticonWindowController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_) {
        if (event->type() == QEvent::WindowActivate) windowDidBecomeKey();
        if (event->type() == QEvent::WindowDeactivate) windowDidResignKey();
    }
    // Events are only observed here and still reach the window.
    return QObject::eventFilter(watched, event);
}
