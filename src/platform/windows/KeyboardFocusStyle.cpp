#include "platform/windows/KeyboardFocusStyle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

namespace {

// A control the member clicks to act, not to type into.
bool isClickedControl(const QWidget *widget) {
    if (const auto *popUp = qobject_cast<const QComboBox *>(widget)) return !popUp->isEditable();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSlider *>(widget) ||
           qobject_cast<const QTabBar *>(widget);
}

// A view that keeps Tab for itself (a text view types it) or used to (a table walked its cells).
bool keepsTab(const QWidget *widget) {
    return qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

// Qt moves the keyboard along a window's focus chain through a protected call; a widget class may make
// it for any widget.
struct FocusChain : QWidget {
    static bool moveOn(QWidget &window, bool forward) {
        return (window.*(&FocusChain::focusNextPrevChild))(forward);
    }
};

} // namespace

KeyboardFocusStyle::KeyboardFocusStyle(const QString &baseStyle)
    : QProxyStyle(baseStyle) {}

void KeyboardFocusStyle::install() {
    if (qobject_cast<KeyboardFocusStyle *>(QApplication::style())) return;
    // The style of the moment goes with the new one; the rules lie over a fresh one of its kind.
    QApplication::setStyle(new KeyboardFocusStyle(QApplication::style()->name()));
}

int KeyboardFocusStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                  QStyleHintReturn *returnData) const {
    if (hint == SH_Button_FocusPolicy) return Qt::TabFocus;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void KeyboardFocusStyle::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    // What the hint does not reach: pop-ups take the focus by the wheel too, and a control may have been
    // given a policy of its own. One that never takes the focus stays so (scroll bars).
    if (isClickedControl(widget))
        widget->setFocusPolicy(widget->focusPolicy() & Qt::TabFocus ? Qt::TabFocus : Qt::NoFocus);
    if (auto *view = qobject_cast<QAbstractItemView *>(widget)) view->setTabKeyNavigation(false);
    if (keepsTab(widget)) widget->installEventFilter(this);
}

void KeyboardFocusStyle::unpolish(QWidget *widget) {
    if (keepsTab(widget)) widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool KeyboardFocusStyle::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QProxyStyle::eventFilter(watched, event);
    const auto *key = static_cast<const QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || !(key->modifiers() & Qt::ControlModifier)) return QProxyStyle::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget) return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    FocusChain::moveOn(*widget->window(), forward);
    return true;
}
