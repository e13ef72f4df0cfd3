#include "setup/ModalPreferencesWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/PreferencesWindow.h"
#include "ui/FittingScrollArea.h"
#include "ui/FrameAutosave.h"
#include "ui/WindowPlacement.h"
#include "ui_ModalPreferencesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QMainWindow>
#include <QTextDocument>
#include <QTimer>

ModalPreferencesWindowController::ModalPreferencesWindowController(std::vector<Pane> panes,
                                                                   UserDefaults &defaults)
    : defaults_(defaults)
    , ui_(std::make_unique<Ui::ModalPreferencesWindow>())
    , window_(std::make_unique<QMainWindow>())
    , panes_(std::move(panes)) {
    for (const Pane &pane : panes_) {
        if (!pane) continue;
        const QString name = pane->paneName();
        if (preferencePanes_.contains(name)) continue;
        preferencePanes_.insert(name, pane.get());
        panesOrder_ << name;
        pane->paneView();
        pane->setupPreferenceData();
    }

    ui_->setupUi(window_.get());
    window_->setObjectName(QStringLiteral("ModalPreferencesWindow"));
    window_->installEventFilter(this);
    frameautosave::setFrameAutosaveName(window_.get(), kFrameName);
    createPaneSelector();
    // Each pane scrolls when the screen has no room for it whole.
    for (const QString &name : std::as_const(panesOrder_)) {
        QWidget *view = preferencePanes_.value(name)->paneView();
        auto *page = new FittingScrollArea(ui_->tabView);
        page->setObjectName(name + QStringLiteral("Page"));
        page->setWidget(view ? view : new QWidget);
        ui_->tabView->addWidget(page);
    }
    connect(ui_->saveButton, &QPushButton::clicked, this, &ModalPreferencesWindowController::save);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &ModalPreferencesWindowController::cancel);
    connect(ui_->helpButton, &QPushButton::clicked, this, &ModalPreferencesWindowController::help);

    // A stored pane that names no pane (another language, a pane since left out) opens the first one.
    QString first = defaults_.stringForKey(kLastPaneKey);
    if (!preferencePanes_.contains(first)) first = panesOrder_.value(0);
    setupPaneNamed(first);
}

ModalPreferencesWindowController::~ModalPreferencesWindowController() {
    if (window_) window_->removeEventFilter(this);
    // The panes own their views, which sit in the window: they go first.
    panes_.clear();
}

ModalPreferencePaneProtocol *ModalPreferencesWindowController::pane(const QString &name) const {
    return preferencePanes_.value(name);
}

void ModalPreferencesWindowController::createPaneSelector() {
    toolbarGroup_ = new QActionGroup(this);
    toolbarGroup_->setExclusive(true);
    for (const QString &name : std::as_const(panesOrder_)) {
        const ModalPreferencePaneProtocol *pane = preferencePanes_.value(name);
        auto *item = new QAction(pane->paneIcon(), name, ui_->prefsToolbar);
        item->setObjectName(name);
        item->setCheckable(true);
        if (!pane->paneToolTip().isEmpty()) item->setToolTip(Qt::convertFromPlainText(pane->paneToolTip()));
        toolbarGroup_->addAction(item);
        ui_->prefsToolbar->addAction(item);
        if (QWidget *button = ui_->prefsToolbar->widgetForAction(item)) button->setObjectName(name);
        toolbarItems_.insert(name, item);
        connect(item, &QAction::triggered, this, [this, name] {
            if (name != shown_) setupPaneNamed(name);
        });
    }
    // Every pane is at least as wide as the pane selector, which would hide the panes it has no room for.
    const QMargins margins = ui_->contentLayout->contentsMargins();
    ui_->tabView->setMinimumWidth(ui_->prefsToolbar->sizeHint().width() - margins.left() - margins.right());
}

void ModalPreferencesWindowController::showWindow() {
    // Sized again as it opens: with its menu bar, on the screen it opens on.
    if (auto *page = static_cast<FittingScrollArea *>(ui_->tabView->currentWidget());
        page && !window_->isVisible())
        fitToPane(*page);
    windowactivation::bringForward(window_.get());
}

void ModalPreferencesWindowController::showPanelNamed(const QString &name) {
    setupPaneNamed(name);
}

void ModalPreferencesWindowController::setupPaneNamed(const QString &name) {
    ModalPreferencePaneProtocol *pane = preferencePanes_.value(name);
    if (!pane) return;
    const int index = int(panesOrder_.indexOf(name));
    // Only the pane shown counts toward the window's size, so the window fits each pane.
    for (int i = 0; i < ui_->tabView->count(); ++i)
        ui_->tabView->widget(i)->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                               i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    ui_->tabView->setCurrentIndex(index);
    ui_->helpButton->setEnabled(pane->isHelpAvailable());
    window_->setWindowTitle(name);
    if (QAction *item = toolbarItems_.value(name)) item->setChecked(true);
    shown_ = name;
    fitToPane(*static_cast<FittingScrollArea *>(ui_->tabView->widget(index)));
    // A taller pane grows the window downward: it stays on the screen.
    if (window_->isVisible()) WindowPlacement::keepOnScreen(window_.get());
    pane->paneIsBecomingActive();
    defaults_.setString(name, kLastPaneKey);
}

void ModalPreferencesWindowController::fitToPane(FittingScrollArea &page) {
    const auto layOut = [this] {
        ui_->tabView->updateGeometry();
        ui_->contentLayout->invalidate();
        ui_->contentLayout->activate();
        window_->layout()->invalidate();
        window_->layout()->activate();
    };
    // The content takes the pane's size (its layout is fixed to what it holds) and the window follows, as
    // far as the free area of the screen has room for the window's frame: past that the pane scrolls.
    // The window's position, and so its top edge, stays.
    // Every page gets the bound, so that the next one shown is never larger for a moment.
    page.setMostSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    layOut();
    const QSize around = window_->sizeHint() - page.sizeHint();
    const QRect area = WindowPlacement::openingArea(window_->isVisible() ? window_.get() : nullptr);
    const QSize most = area.isEmpty()
                           ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)
                           : area.size().shrunkBy(WindowPlacement::frameMargins(window_.get())) - around;
    for (int i = 0; i < ui_->tabView->count(); ++i)
        static_cast<FittingScrollArea *>(ui_->tabView->widget(i))->setMostSize(most);
    layOut();
    window_->adjustSize();
}

void ModalPreferencesWindowController::save() {
    if (finishing_) return;
    // In the order the member sees the panes; the first refusal shows its sheet and nothing is saved.
    for (const QString &name : std::as_const(panesOrder_))
        if (ModalPreferencePaneProtocol *pane = preferencePanes_.value(name);
            pane && !pane->validatePreferenceData())
            return;
    for (const QString &name : std::as_const(panesOrder_))
        if (ModalPreferencePaneProtocol *pane = preferencePanes_.value(name)) pane->savePreferenceData();
    defaults_.synchronize();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kPreferencesSavedNotification));
    finish();
}

void ModalPreferencesWindowController::cancel() {
    finish();
}

void ModalPreferencesWindowController::help() {
    if (ModalPreferencePaneProtocol *pane = preferencePanes_.value(shown_)) pane->showHelp();
}

void ModalPreferencesWindowController::finish() {
    if (finishing_) return;
    finishing_ = true;
    window_->hide();
    emit finished();
    deleteLater();
}

bool ModalPreferencesWindowController::eventFilter(QObject *watched, QEvent *event) {
    // The close control is Cancel.
    if (watched == window_.get() && event->type() == QEvent::Close && !finishing_) {
        event->ignore();
        QTimer::singleShot(0, this, &ModalPreferencesWindowController::cancel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
