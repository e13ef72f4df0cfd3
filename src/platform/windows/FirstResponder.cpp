#include "platform/windows/FirstResponder.h"

#include "platform/NotificationCenter.h"
#include "platform/windows/WindowNotifications.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <utility>

namespace {

// Menus, pop-up lists and tool tips are windows of their own that only borrow the keyboard.
bool isPopUp(const QWidget &window) {
    const Qt::WindowType type = window.windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

} // namespace

FirstResponder::FirstResponder(QWidget &window)
    : QObject(&window)
    , window_(window) {
    setObjectName(QStringLiteral("firstResponder"));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
    follow(window.focusWidget());
}

FirstResponder *FirstResponder::of(const QWidget *widget) {
    if (!widget) return nullptr;
    QWidget *window = widget->window();
    if (auto *record = window->findChild<FirstResponder *>(QString(), Qt::FindDirectChildrenOnly))
        return record;
    return new FirstResponder(*window);
}

QWidget *FirstResponder::viewOf(const QWidget *widget) {
    const FirstResponder *record = of(widget);
    return record ? record->view() : nullptr;
}

void FirstResponder::followEveryWindow() {
    static bool following = false;
    if (std::exchange(following, true)) return;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        if (now && !isPopUp(*now->window())) of(now);
    });
}

bool FirstResponder::acceptsFirstResponder(const QWidget *widget) {
    if (!widget || widget->focusPolicy() == Qt::NoFocus || isPopUp(*widget->window())) return false;
    if (const auto *popUp = qobject_cast<const QComboBox *>(widget)) return popUp->isEditable();
    return qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget);
}

QWidget *FirstResponder::view() const {
    follow(window_.focusWidget());
    if (view_ && view_->window() != &window_) view_ = nullptr;
    // A view on a tab not shown, or hidden, is no target until it shows again.
    return view_ && view_->isVisibleTo(&window_) ? view_.data() : nullptr;
}

bool FirstResponder::makeFirstResponder(QWidget *widget) {
    // A widget that hands its keyboard on (an area to its entry field) makes that one the responder.
    while (widget && widget->focusProxy())
        widget = widget->focusProxy();
    if (!acceptsFirstResponder(widget) || widget->window() != &window_) return false;
    widget->setFocus(Qt::OtherFocusReason);
    // The window need not be active: the record takes the view at once, whatever the focus did.
    seenFocus_ = window_.focusWidget();
    if (view_ != widget) {
        view_ = widget;
        postChange();
    }
    return true;
}

bool FirstResponder::follow(QWidget *focus) const {
    if (focus == seenFocus_) return false;
    seenFocus_ = focus;
    if (!acceptsFirstResponder(focus) || focus->window() != &window_ || focus == view_) return false;
    view_ = focus;
    return true;
}

void FirstResponder::focusChanged(QWidget *now) {
    if (now && now->window() == &window_ && follow(now)) postChange();
}

void FirstResponder::postChange() {
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons), &window_);
}
