/*
 * Carries out the test driver's requests. Each request is a JSON object whose "cmd" picks a
 * command from the table the constructor fills. run turns the command's result, or a Refusal
 * thrown anywhere inside it, into one reply object with "ok" and the request's "id". Commands find
 * windows by object name, title or class, and widgets by object name among visible children. They
 * act as a member would: by sending the events the window system sends, or by triggering actions
 * and menu items only after the checks a member's gesture passes. Others read state back:
 * properties, rows, message boxes, texts, call and session data, a beep count kept by an observer
 * set in the constructor, and the longest stall.
 */
#include "app/TestDriverCommands.h"

#include "app/ClippedTexts.h"
#include "app/ReachableControls.h"
#include "app/ScreenLocations.h"
#include "app/WrappedLines.h"
#include "foundation/UUID.h"
#include "media/VoiceEngine.h"
#include "messages/QuickMessage.h"
#include "platform/LongestStall.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/FirstResponder.h"
#include "platform/windows/SystemBeep.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoFrameWorkers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <stdexcept>

namespace {

// A request that cannot be carried out; its text becomes the reply's "error".
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throwing lets a helper deep inside a command abandon the whole command at once; run catches the
// Refusal and sends its text. The text passes through toStdString and back through fromStdString,
// so its characters survive the round trip.
[[noreturn]] void refuse(const QString &why) {
    throw Refusal(why.toStdString());
}

// For a required string argument, an absent key, a non-string value and an empty string all refuse
// with the same message. For example, {"button": ""} gives "\"button\" is missing".
QString argument(const QJsonObject &request, const char *name) {
    const QJsonValue value = request.value(QLatin1String(name));
    if (!value.isString() || value.toString().isEmpty())
        refuse(QStringLiteral("\"%1\" is missing").arg(QLatin1String(name)));
    return value.toString();
}

// A label or a menu item's title as the member reads it: without mnemonic marks or the key named after a tab.
QString plain(QString text) {
    // For example, "&Save\tCtrl+S" becomes "Save": every '&' is removed, then only the part before
    // the first tab is kept.
    return text.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

// frameGeometry includes the window manager's frame and, for a top-level window, is placed in
// desktop coordinates. This differs from read's geometry, which is relative to the window.
QJsonObject geometryOf(const QWidget *widget) {
    const QRect r = widget->frameGeometry();
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

// A window answers to any of three names, so a test may use whichever one is unique. When several
// windows answer, the first visible one in topLevelWidgets order wins.
bool names(const QWidget *window, const QString &name) {
    return window->objectName() == name || window->windowTitle() == name ||
           QLatin1String(window->metaObject()->className()) == name;
}

// Hidden windows are skipped even when they carry the name. refuse never returns, so the function
// needs no return after the loop.
QWidget *windowNamed(const QString &name) {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && names(window, name)) return window;
    refuse(QStringLiteral("no visible window %1").arg(name));
}

// The window the request names, else the active one.
QWidget *targetWindow(const QJsonObject &request) {
    // An absent or empty "window" falls back to the active window. A named window that is not
    // visible refuses rather than falling back.
    const QString name = request.value(QLatin1String("window")).toString();
    if (!name.isEmpty()) return windowNamed(name);
    if (QWidget *active = QApplication::activeWindow()) return active;
    refuse(QStringLiteral("no window named and none active"));
}

// findChildren searches all descendants by object name. Hidden matches are skipped, so a name
// shared by a hidden and a visible widget resolves to the visible one. Widget must be a QObject
// type with a staticMetaObject, whose class name goes into the refusal.
template <class Widget> Widget *widgetIn(QWidget *window, const QString &name) {
    for (Widget *widget : window->findChildren<Widget *>(name))
        if (widget->isVisible()) return widget;
    refuse(QStringLiteral("no visible %1 %2 in %3")
               .arg(QLatin1String(Widget::staticMetaObject.className()), name, window->windowTitle()));
}

// Only visible boxes are listed, so a box that has closed but still exists is left out.
QList<QMessageBox *> openMessageBoxes() {
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) boxes << box;
    return boxes;
}

// Every action the program has made, whether in a menu, a window or a context menu.
QList<QAction *> allActions() {
    // Actions come from each top-level widget's descendants and from the actions added to it. The
    // contains checks keep each action once when both lists hold it, or when two windows share it.
    QList<QAction *> actions;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QAction *action : top->findChildren<QAction *>())
            if (!actions.contains(action)) actions << action;
        for (QAction *action : top->actions())
            if (!actions.contains(action)) actions << action;
    }
    return actions;
}

// Focus comes first so the field holds the keyboard as it would for the member. selectAll then
// lets the insertion replace the whole contents. For an empty text, del removes the selection
// instead, so the field ends empty.
void typeInto(QLineEdit *field, const QString &text) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    // Inserted as typed text, so the field's edit signals go out as they would for the member.
    if (text.isEmpty())
        field->del();
    else
        field->insert(text);
}

// The widget a member would have to get past to reach this window: a modal window in front of it.
const QWidget *modalInFrontOf(const QWidget *window) {
    // There are three cases. With no modal window, or when the modal is this window or holds it,
    // nothing is in front. An application-modal window blocks every other window. Any other modal
    // window blocks only the window its parent belongs to, so a sheet over window A does not stop
    // a click in window B.
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == window || modal->isAncestorOf(window)) return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal) return modal;
    const QWidget *over = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    return over == window ? modal : nullptr;
}

// A pointer's press and release at a point of the widget, delivered to its window as the window system
// delivers them: the window finds the widget under the pointer, and the keyboard focus moves as it moves
// for a member's click. The point must be one a member can reach: scrolled into view, inside the window
// and not covered by another widget or a modal window.
void pointerClick(QWidget *widget, QPoint at) {
    // Each scroll area up the chain whose content holds the widget scrolls it into view, innermost
    // first. The mapping below therefore uses the scrolled position.
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *scroller = qobject_cast<QScrollArea *>(up);
            scroller && scroller->widget() && scroller->widget()->isAncestorOf(widget))
            scroller->ensureWidgetVisible(widget);
    QWidget *window = widget->window();
    if (const QWidget *modal = modalInFrontOf(window))
        refuse(QStringLiteral("%1 lies behind the modal window %2")
                   .arg(widget->objectName(),
                        modal->windowTitle().isEmpty() ? modal->objectName() : modal->windowTitle()));
    // childAt gives the deepest visible child at the point. The point passes when it lies inside
    // the window and the widget found there is the target or one of its descendants: a label
    // inside a button counts as the button. Where childAt finds no child, under is null and the
    // request refuses with "nothing".
    const QPoint inWindow = widget->mapTo(window, at);
    const QWidget *under = window->childAt(inWindow);
    if (!window->rect().contains(inWindow) || (under != widget && !widget->isAncestorOf(under)))
        refuse(QStringLiteral("%1 cannot be reached at (%2, %3) of its window: %4 is there")
                   .arg(widget->objectName())
                   .arg(inWindow.x())
                   .arg(inWindow.y())
                   .arg(under ? QLatin1String(under->metaObject()->className()) + QLatin1Char(' ') +
                                    under->objectName()
                              : QStringLiteral("nothing")));
    // A click on a window that is not the active one makes it active first, as the window manager does.
    if (!window->isActiveWindow()) window->activateWindow();
    // The events go to the QWindow rather than the widget, so Qt's own delivery picks the widget
    // under the point, moves focus and grabs the mouse as for real input. A widget that was never
    // shown has no handle. The window's local point and the QWindow's are the same, since the
    // QWindow covers the top-level widget.
    QWindow *handle = window->windowHandle();
    if (!handle) refuse(QStringLiteral("%1 has no window on the screen").arg(window->windowTitle()));
    const QPointF local(inWindow);
    const QPointF global(widget->mapToGlobal(at));
    // The press reports the left button as held. The release reports no button held, as after the
    // button has come up.
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

// Where a member clicks a button: its middle, or for a box or a round button the middle of what takes the
// click (the mark and its title), which may end well before the widget does.
QPoint clickPoint(QAbstractButton *button) {
    // The option is filled as the button fills it for painting, so the style computes the same
    // click rectangle the button tests against. QCheckBox and QRadioButton take clicks only inside
    // that rectangle. Only these two ask the style; every other button returns its middle at once.
    // An invalid rectangle also falls back to the middle.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement area = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox *>(button))
        area = QStyle::SE_CheckBoxClickRect;
    else if (qobject_cast<QRadioButton *>(button))
        area = QStyle::SE_RadioButtonClickRect;
    else
        return button->rect().center();
    const QRect hit = button->style()->subElementRect(area, &option, button);
    return hit.isValid() ? hit.center() : button->rect().center();
}

// Rows are walked depth first, each row before its children at depth + 1, so a tree comes out in
// display order with parents first. Children are walked whether or not their parent is expanded.
// The text, description and selection come from column 0, and "columns" holds every column of the
// row.
void collectRows(const QAbstractItemView *view, const QModelIndex &parent, int depth, QJsonArray &rows) {
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // Where the row shows on the screen (its middle), for tools that point at it.
        const QRect shown = view->visualRect(index);
        const QPoint middle = view->viewport()->mapToGlobal(shown.center());
        // Every column's text: a table's first column may hold a picture only.
        QJsonArray columns;
        for (int column = 0; column < model->columnCount(parent); ++column)
            columns.append(model->index(row, column, parent).data(Qt::DisplayRole).toString());
        // When the view gives no valid rectangle for the row, as for a row it does not lay out,
        // both screen coordinates are -1.
        rows.append(QJsonObject{
            {QStringLiteral("screenX"), shown.isValid() ? middle.x() : -1},
            {QStringLiteral("screenY"), shown.isValid() ? middle.y() : -1},
            {QStringLiteral("text"), index.data(Qt::DisplayRole).toString()},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("description"), index.data(Qt::AccessibleDescriptionRole).toString()},
            {QStringLiteral("depth"), depth},
            {QStringLiteral("selected"), view->selectionModel() && view->selectionModel()->isSelected(index)},
        });
        collectRows(view, index, depth + 1, rows);
    }
}

// A function-local static exists before the observer's first increment and lasts for the program.
// It is never reset, so tests compare two readings.
int &beepCount() {
    static int count = 0;
    return count;
}

// Whether a label shows its text as markup, as the label itself decides.
bool readsMarkup(const QLabel *label) {
    // AutoText defers to Qt::mightBeRichText, the same guess the label makes. Every other format,
    // such as RichText or MarkdownText, counts as markup.
    switch (label->textFormat()) {
    case Qt::PlainText:
        return false;
    case Qt::AutoText:
        return Qt::mightBeRichText(label->text());
    default:
        return true;
    }
}

// The title, or the object name when the title is empty; the same fallback serves refusals and
// replies.
QString windowOf(const QWidget *widget) {
    const QWidget *window = widget->window();
    return window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
}

// The pictures and links of a document: the names of its images and the targets of its anchors.
QJsonObject documentParts(const QTextDocument *document) {
    // Each block's fragments are walked. A fragment may be both an image and an anchor, so a
    // linked picture appears in both lists.
    QJsonArray images;
    QJsonArray links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) images.append(format.toImageFormat().name());
            if (format.isAnchor()) links.append(format.anchorHref());
        }
    return {{QStringLiteral("images"), images}, {QStringLiteral("links"), links}};
}

} // namespace

// Every command but stall is stored as a plain member function pointer. stall reads stall_, so it
// goes through a lambda holding this, and the table is tied to this object.
TestDriverCommands::TestDriverCommands()
    : stall_(std::make_unique<LongestStall>()) {
    commands_ = {
        {QStringLiteral("windows"), &TestDriverCommands::windows},
        {QStringLiteral("trigger"), &TestDriverCommands::trigger},
        {QStringLiteral("click"), &TestDriverCommands::click},
        {QStringLiteral("setText"), &TestDriverCommands::setText},
        {QStringLiteral("pressReturn"), &TestDriverCommands::pressReturn},
        {QStringLiteral("read"), &TestDriverCommands::read},
        {QStringLiteral("select"), &TestDriverCommands::select},
        {QStringLiteral("items"), &TestDriverCommands::items},
        {QStringLiteral("messageBoxes"), &TestDriverCommands::messageBoxes},
        {QStringLiteral("answer"), &TestDriverCommands::answer},
        {QStringLiteral("chooseFile"), &TestDriverCommands::chooseFile},
        {QStringLiteral("printToFile"), &TestDriverCommands::printToFile},
        {QStringLiteral("screenshot"), &TestDriverCommands::screenshot},
        {QStringLiteral("clippedLabels"), &TestDriverCommands::clippedLabels},
        {QStringLiteral("clippedTexts"), &TestDriverCommands::clippedTexts},
        {QStringLiteral("clippedLines"), &TestDriverCommands::clippedLines},
        {QStringLiteral("sendQuickMessage"), &TestDriverCommands::sendQuickMessage},
        {QStringLiteral("directoryUsers"), &TestDriverCommands::directoryUsers},
        {QStringLiteral("call"), &TestDriverCommands::call},
        {QStringLiteral("kickOut"), &TestDriverCommands::kickOut},
        {QStringLiteral("key"), &TestDriverCommands::key},
        {QStringLiteral("remoteVideo"), &TestDriverCommands::remoteVideo},
        {QStringLiteral("voice"), &TestDriverCommands::voice},
        {QStringLiteral("menu"), &TestDriverCommands::menu},
        {QStringLiteral("contextMenu"), &TestDriverCommands::contextMenu},
        {QStringLiteral("beeps"), &TestDriverCommands::beeps},
        {QStringLiteral("texts"), &TestDriverCommands::texts},
        {QStringLiteral("clickLink"), &TestDriverCommands::clickLink},
        {QStringLiteral("controls"), &TestDriverCommands::controls},
        {QStringLiteral("locate"), &TestDriverCommands::locate},
        {QStringLiteral("popup"), &TestDriverCommands::popup},
        {QStringLiteral("focus"), &TestDriverCommands::focus},
        {QStringLiteral("clipboard"), &TestDriverCommands::clipboard},
        {QStringLiteral("stall"), [this](const QJsonObject &request) { return stall(request); }},
    };
    // Every beep is counted from the start, for the beeps command.
    systembeep::setObserver([] { ++beepCount(); });
}

TestDriverCommands::~TestDriverCommands() = default;

// A request without "cmd" looks up an empty name and refuses with unknown command "". Only Refusal
// is caught, so other exceptions reach the caller. "ok" is inserted after the command's result and
// would overwrite a key of that name. The id is copied whatever its JSON type, on success or
// refusal. For example, {"cmd":"beeps","id":7} gives {"beeps":n,"ok":true,"id":7}.
QJsonObject TestDriverCommands::run(const QJsonObject &request) const {
    QJsonObject reply;
    try {
        const QString name = request.value(QLatin1String("cmd")).toString();
        const auto command = commands_.constFind(name);
        if (command == commands_.constEnd()) refuse(QStringLiteral("unknown command \"%1\"").arg(name));
        reply = (*command)(request);
        reply.insert(QStringLiteral("ok"), true);
    } catch (const Refusal &refusal) {
        reply = {{QStringLiteral("ok"), false},
                 {QStringLiteral("error"), QString::fromStdString(refusal.what())}};
    }
    if (request.contains(QLatin1String("id")))
        reply.insert(QStringLiteral("id"), request.value(QLatin1String("id")));
    return reply;
}

// Only visible windows are listed. Each entry carries the three names the "window" argument
// accepts, plus screen geometry and whether it is active.
QJsonObject TestDriverCommands::windows(const QJsonObject &) {
    QJsonArray list;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        list.append(
            QJsonObject{{QStringLiteral("objectName"), window->objectName()},
                        {QStringLiteral("className"), QLatin1String(window->metaObject()->className())},
                        {QStringLiteral("title"), window->windowTitle()},
                        {QStringLiteral("geometry"), geometryOf(window)},
                        {QStringLiteral("active"), window->isActiveWindow()}});
    }
    return {{QStringLiteral("windows"), list}};
}

// Actions are matched by object name and, when "text" is given, by their plain title. Several
// matches with one title count as one item shown in several places, and the first is used. Two
// "newChat" actions titled "New Chat" and "New Group" refuse unless a text picks one. The router
// validates against the target window before it sends the action, so a disabled command refuses
// instead of running.
QJsonObject TestDriverCommands::trigger(const QJsonObject &request) {
    const QString name = argument(request, "action");
    const QString text = request.value(QLatin1String("text")).toString();
    QList<QAction *> matches;
    for (QAction *action : allActions())
        if (action->objectName() == name && (text.isEmpty() || plain(action->text()) == text))
            matches << action;
    if (matches.isEmpty()) refuse(QStringLiteral("no action %1 %2").arg(name, text));
    // The same item may sit in two menus (the menu bar's and the dock's); different items need a text.
    QStringList texts;
    for (const QAction *action : std::as_const(matches))
        if (!texts.contains(plain(action->text()))) texts << plain(action->text());
    if (texts.size() > 1)
        refuse(QStringLiteral("%1 names several actions (%2); give the text of one")
                   .arg(name, texts.join(QStringLiteral(", "))));
    QAction *action = matches.first();
    QWidget *window = targetWindow(request);
    ActionRouter &router = ActionRouter::sharedRouter();
    if (!router.validate(action, window)) refuse(QStringLiteral("%1 is disabled").arg(name));
    router.sendAction(action->objectName(), action, window);
    return {};
}

// A disabled button refuses rather than taking a click that would do nothing. The click goes
// through pointerClick, so the button must also be reachable at its click point.
QJsonObject TestDriverCommands::click(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    QAbstractButton *button = widgetIn<QAbstractButton>(window, argument(request, "button"));
    if (!button->isEnabled()) refuse(QStringLiteral("%1 is disabled").arg(button->objectName()));
    pointerClick(button, clickPoint(button));
    return {};
}

// Line edits and editable combo boxes are typed into, so their edit signals go out. Text edits and
// plain text edits have their whole contents replaced by setPlainText. A missing "text" clears the
// widget. Other widgets, such as a combo box that is not editable, refuse.
QJsonObject TestDriverCommands::setText(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    const QString name = argument(request, "widget");
    const QString text = request.value(QLatin1String("text")).toString();
    QWidget *widget = widgetIn<QWidget>(window, name);
    if (!widget->isEnabled()) refuse(QStringLiteral("%1 is disabled").arg(name));
    if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        typeInto(field, text);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit()) {
        typeInto(combo->lineEdit(), text);
    } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->setPlainText(text);
    } else if (auto *plainEdit = qobject_cast<QPlainTextEdit *>(widget)) {
        plainEdit->setFocus(Qt::OtherFocusReason);
        plainEdit->setPlainText(text);
    } else {
        refuse(QStringLiteral("%1 takes no text").arg(name));
    }
    return {};
}

// The events are sent to the field itself, after focusing it. The field's own Return handling
// therefore runs first, as for the member's key. The press carries "\r" as its text, as a real
// Return does.
QJsonObject TestDriverCommands::pressReturn(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    auto *field = widgetIn<QLineEdit>(window, argument(request, "widget"));
    if (!field->isEnabled()) refuse(QStringLiteral("%1 is disabled").arg(field->objectName()));
    field->setFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
    return {};
}

// Without "property", a combo box reads currentText and any other widget reads text. The name must
// be a static or dynamic property of the widget; otherwise the variant is invalid and the request
// refuses. The reply's geometry is the widget's top-left in window coordinates, with its own size.
QJsonObject TestDriverCommands::read(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    QWidget *widget = widgetIn<QWidget>(window, argument(request, "widget"));
    QString property = request.value(QLatin1String("property")).toString();
    if (property.isEmpty())
        property = qobject_cast<QComboBox *>(widget) ? QStringLiteral("currentText") : QStringLiteral("text");
    const QVariant value = widget->property(property.toLatin1().constData());
    if (!value.isValid()) refuse(QStringLiteral("%1 has no property %2").arg(widget->objectName(), property));
    // Focused in its window, whether or not the window is active: where the member's typing goes.
    const QPoint inWindow = widget->mapTo(window, QPoint(0, 0));
    return {{QStringLiteral("value"), QJsonValue::fromVariant(value)},
            {QStringLiteral("enabled"), widget->isEnabled()},
            {QStringLiteral("focused"), window->focusWidget() == widget},
            {QStringLiteral("geometry"), QJsonObject{{QStringLiteral("x"), inWindow.x()},
                                                     {QStringLiteral("y"), inWindow.y()},
                                                     {QStringLiteral("width"), widget->width()},
                                                     {QStringLiteral("height"), widget->height()}}}};
}

// A combo box needs an exact item text. setCurrentIndex signals only on a change, so activated is
// emitted by hand to match a member's pick even of the current item.
QJsonObject TestDriverCommands::select(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    const QString name = argument(request, "view");
    const QString text = argument(request, "text");
    QWidget *widget = widgetIn<QWidget>(window, name);
    if (!widget->isEnabled()) refuse(QStringLiteral("%1 is disabled").arg(name));
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        const int index = combo->findText(text, Qt::MatchExactly);
        if (index < 0) refuse(QStringLiteral("%1 has no item %2").arg(name, text));
        combo->setCurrentIndex(index);
        emit combo->activated(index); // as when the member picks it
        return {};
    }
    // Columns are searched left to right until one matches. Each search starts at row 0 and
    // descends into children, exact text only, and takes the first hit.
    auto *view = qobject_cast<QAbstractItemView *>(widget);
    if (!view || !view->model()) refuse(QStringLiteral("%1 is no list or pop-up").arg(name));
    // The text may stand in any column (a table's first may hold a picture).
    QModelIndexList found;
    for (int column = 0; found.isEmpty() && column < view->model()->columnCount(); ++column)
        found = view->model()->match(view->model()->index(0, column), Qt::DisplayRole, text, 1,
                                     Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
    if (found.isEmpty()) refuse(QStringLiteral("%1 has no row %2").arg(name, text));
    // Picked as a member picks a row: a click on it.
    view->scrollTo(found.first());
    pointerClick(view->viewport(), view->visualRect(found.first()).center());
    // The click may land but not select, for example when the view allows no selection. The
    // request then refuses rather than reporting success.
    if (!view->selectionModel()->isSelected(found.first()))
        refuse(QStringLiteral("a click on %1 in %2 did not select it").arg(text, name));
    return {};
}

// Combo box rows carry only text, depth 0 and whether they are current. View rows also carry
// screen points, columns and descriptions from collectRows.
QJsonObject TestDriverCommands::items(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    const QString name = argument(request, "view");
    QWidget *widget = widgetIn<QWidget>(window, name);
    QJsonArray rows;
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            rows.append(QJsonObject{{QStringLiteral("text"), combo->itemText(i)},
                                    {QStringLiteral("depth"), 0},
                                    {QStringLiteral("selected"), i == combo->currentIndex()}});
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
        collectRows(view, QModelIndex(), 0, rows);
    } else {
        refuse(QStringLiteral("%1 is no list or pop-up").arg(name));
    }
    return {{QStringLiteral("rows"), rows}};
}

// Buttons are given by plain title, the form answer expects. "window" is the title of the window
// the box sits over, empty for a box without a parent.
QJsonObject TestDriverCommands::messageBoxes(const QJsonObject &) {
    QJsonArray list;
    for (const QMessageBox *box : openMessageBoxes()) {
        QJsonArray buttons;
        for (const QAbstractButton *button : box->buttons())
            buttons.append(plain(button->text()));
        const QWidget *over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        list.append(QJsonObject{{QStringLiteral("objectName"), box->objectName()},
                                {QStringLiteral("title"), box->windowTitle()},
                                {QStringLiteral("text"), box->text()},
                                {QStringLiteral("informativeText"), box->informativeText()},
                                {QStringLiteral("detailedText"), box->detailedText()},
                                {QStringLiteral("buttons"), buttons},
                                {QStringLiteral("window"), over ? over->windowTitle() : QString()}});
    }
    return {{QStringLiteral("messageBoxes"), list}};
}

// The first open box wins when two things hold: its joined texts contain "text" (or no text is
// given), and it has a button with that plain title. A box whose text matches but lacks the button
// is passed over and the search goes on. Zero-width spaces are removed from the box's texts only,
// so the request's text should have none.
QJsonObject TestDriverCommands::answer(const QJsonObject &request) {
    const QString buttonText = argument(request, "button");
    const QString containing = request.value(QLatin1String("text")).toString();
    for (QMessageBox *box : openMessageBoxes()) {
        // A box may break a long word with zero-width spaces, and shows a long text whole in its details.
        const QString texts =
            QStringList{box->text(), box->informativeText(), box->detailedText()}.join(u'\n').remove(
                QChar(0x200B));
        if (!containing.isEmpty() && !texts.contains(containing)) continue;
        for (QAbstractButton *button : box->buttons()) {
            if (plain(button->text()) != buttonText) continue;
            button->click();
            return {{QStringLiteral("text"), box->text()}};
        }
    }
    refuse(QStringLiteral("no open message box with a button %1").arg(buttonText));
}

// The first visible top-level widget of the dialog type is used. With two open, which one answers
// follows topLevelWidgets order.
template <class Dialog> Dialog *openDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible()) return dialog;
    refuse(QStringLiteral("no open %1").arg(QLatin1String(Dialog::staticMetaObject.className())));
}

// QFileInfo resolves a relative path against the process's current directory. The dialog is sent
// to the folder, then given the bare name.
QJsonObject TestDriverCommands::chooseFile(const QJsonObject &request) {
    auto *dialog = openDialog<QFileDialog>();
    const QFileInfo path(argument(request, "path"));
    dialog->setDirectory(path.absolutePath());
    // Typed into the name field: selectFile leaves a field that has the keyboard as it is.
    if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        field->setText(path.fileName());
    else
        dialog->selectFile(path.fileName());
    // As the member's Save button does (the panel's own accept checks the name).
    static_cast<QDialog *>(dialog)->accept();
    return {};
}

// When the dialog has the "printers" and "filename" widgets, their choices are set as a member
// would set them. The printer object is set directly as well, so output goes to a PDF file at path
// even when those widgets are not found.
QJsonObject TestDriverCommands::printToFile(const QJsonObject &request) {
    auto *dialog = openDialog<QPrintDialog>();
    const QString path = argument(request, "path");
    // The dialog's own printer list ends with printing to a PDF file, whose name it takes from its field.
    if (auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"))) {
        // The loop does not stop at a match, so the last entry containing "PDF" ends current.
        for (int i = 0; i < printers->count(); ++i)
            if (printers->itemText(i).contains(QLatin1String("PDF"))) printers->setCurrentIndex(i);
    }
    if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"))) field->setText(path);
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    dialog->accept();
    return {};
}

// grab paints the widget and its children into a pixmap; it does not copy the screen, so windows
// covering it do not show. The file is PNG whatever the path's suffix. The reported size is the
// pixmap's, in device pixels: a 400-pixel-wide window at scale 2 gives 800.
QJsonObject TestDriverCommands::screenshot(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    const QString path = argument(request, "path");
    // The whole window, or one widget of it as that widget draws itself.
    const QString widget = request.value(QLatin1String("widget")).toString();
    const QPixmap picture = widget.isEmpty() ? window->grab() : widgetIn<QWidget>(window, widget)->grab();
    if (!picture.save(path, "PNG")) refuse(QStringLiteral("cannot save %1").arg(path));
    return {{QStringLiteral("width"), picture.width()}, {QStringLiteral("height"), picture.height()}};
}

// clippedLabels hands ClippedTexts::in the window and "label"; clippedTexts below hands it the
// window alone.
QJsonObject TestDriverCommands::clippedLabels(const QJsonObject &request) {
    return {{QStringLiteral("labels"), ClippedTexts::in(targetWindow(request), QStringLiteral("label"))}};
}

QJsonObject TestDriverCommands::clippedTexts(const QJsonObject &request) {
    return {{QStringLiteral("texts"), ClippedTexts::in(targetWindow(request))}};
}

// With "window", only that window is checked. Without it, every open message box is checked, and
// none open gives an empty list. Each entry from WrappedLines gets the name of the window it came
// from, so entries from several boxes can be told apart.
QJsonObject TestDriverCommands::clippedLines(const QJsonObject &request) {
    QList<QWidget *> windows;
    if (request.contains(QLatin1String("window")))
        windows << targetWindow(request);
    else
        for (QMessageBox *box : openMessageBoxes())
            windows << box;
    QJsonArray labels;
    for (const QWidget *window : std::as_const(windows))
        for (const QJsonValue &value : WrappedLines::clippedIn(window)) {
            QJsonObject entry = value.toObject();
            entry.insert(QStringLiteral("window"), windowOf(window));
            labels.append(entry);
        }
    return {{QStringLiteral("labels"), labels}};
}

// Needs a login session in the Running state. A missing userID becomes 0 and a missing name an
// empty string. The subject and body go through the same composing helpers as the program's own
// messages. The uuid is made here and returned, so a test can find the message later.
QJsonObject TestDriverCommands::sendQuickMessage(const QJsonObject &request) {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || session->loginState() != LoginSession::Running) refuse(QStringLiteral("no session"));
    QVariantMap message{
        {qmkeys::userID, request.value(QLatin1String("userID")).toInt()},
        {qmkeys::name, request.value(QLatin1String("name")).toString()},
        {qmkeys::messageType, quickmessage::Normal},
        {qmkeys::isAwayMessage, false},
        {qmkeys::subject, quickmessage::composedSubject(request.value(QLatin1String("subject")).toString())},
        {qmkeys::body, quickmessage::composedBody(request.value(QLatin1String("body")).toString())},
        {qmkeys::font, quickmessage::smallSystemFont()},
        {qmkeys::textColor, QColor(Qt::black)},
        {qmkeys::backgroundColor, QColor(Qt::white)},
        {qmkeys::uuid, uuid::uniqueString()},
    };
    // An absent or empty picture adds nothing. Decoded bytes that jpegImage turns into no JPEG
    // refuse the whole send before anything goes out.
    const QByteArray picture =
        QByteArray::fromBase64(request.value(QLatin1String("picture")).toString().toLatin1());
    if (!picture.isEmpty()) {
        const QByteArray jpeg = quickmessage::jpegImage(QImage::fromData(picture));
        if (jpeg.isEmpty()) refuse(QStringLiteral("the picture is no picture"));
        message.insert(qmkeys::jpegImage, jpeg);
    }
    // The decoded clip is inserted unchanged as GSM audio; nothing checks its contents.
    const QByteArray clip =
        QByteArray::fromBase64(request.value(QLatin1String("clip")).toString().toLatin1());
    if (!clip.isEmpty()) message.insert(qmkeys::gsmAudio, clip);
    ASPScriptsController::sharedInstance()->sendQM(message);
    return {{QStringLiteral("uuid"), message.value(qmkeys::uuid).toString()}};
}

// Also needs a running session. When the session has no directory list yet, users is empty but
// both counts are still reported.
QJsonObject TestDriverCommands::directoryUsers(const QJsonObject &) {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || session->loginState() != LoginSession::Running) refuse(QStringLiteral("no session"));
    QJsonArray users;
    if (session->directoryUsers())
        for (const QVariantMap &user : *session->directoryUsers())
            users.append(QJsonObject::fromVariantMap(user));
    return {{QStringLiteral("users"), users},
            {QStringLiteral("onlineUsersCount"), session->onlineUsersCount()},
            {QStringLiteral("listedUsersCount"), session->listedUsersCount()}};
}

// "linked" is true when the participant has a data controller, a conference node controller, or
// both.
QJsonObject TestDriverCommands::call(const QJsonObject &) {
    const VideoChatController *call = VideoChatController::sharedInstance();
    if (!call) refuse(QStringLiteral("no call session"));
    QJsonArray participants;
    for (const VideoChatParticipantPtr &p : call->participants())
        participants.append(
            QJsonObject{{QStringLiteral("userID"), p->userID()},
                        {QStringLiteral("name"), p->name()},
                        {QStringLiteral("ipAddress"), p->ipAddress()},
                        {QStringLiteral("voicePort"), p->voicePort()},
                        {QStringLiteral("relayed"), p->usingConfNode()},
                        {QStringLiteral("linked"),
                         p->dataController() != nullptr || p->conferenceNodeController() != nullptr}});
    return {{QStringLiteral("participants"), participants},
            {QStringLiteral("hosting"), call->isHosting()},
            {QStringLiteral("running"), call->isCallRunning()}};
}

// Only the host may kick out. The first participant whose user ID matches is passed to kickOut. A
// missing userID reads as 0, which matches nobody unless a participant has that ID.
QJsonObject TestDriverCommands::kickOut(const QJsonObject &request) {
    VideoChatController *call = VideoChatController::sharedInstance();
    if (!call || !call->isHosting()) refuse(QStringLiteral("this member hosts no call"));
    const qint64 userID = request.value(QLatin1String("userID")).toInteger();
    for (const VideoChatParticipantPtr &p : call->participants()) {
        if (p->userID() != userID) continue;
        call->kickOut(p);
        return {};
    }
    refuse(QStringLiteral("nobody with user ID %1 in the call").arg(userID));
}

// Every widget is scanned, hidden ones too, and "visible" tells them apart. One widget can land in
// several lists: a label with a tool tip gives a label entry and a tool tip entry.
QJsonObject TestDriverCommands::texts(const QJsonObject &) {
    QJsonArray labels;
    QJsonArray toolTips;
    QJsonArray documents;
    for (QWidget *widget : QApplication::allWidgets()) {
        const QJsonObject where{{QStringLiteral("window"), windowOf(widget)},
                                {QStringLiteral("name"), widget->objectName()},
                                {QStringLiteral("visible"), widget->isVisible()}};
        if (const auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) {
            QJsonObject entry = where;
            entry.insert(QStringLiteral("text"), label->text());
            entry.insert(QStringLiteral("markup"), readsMarkup(label));
            labels.append(entry);
        }
        if (!widget->toolTip().isEmpty()) {
            QJsonObject entry = where;
            entry.insert(QStringLiteral("text"), widget->toolTip());
            // A tool tip is shown as markup when it looks like markup.
            entry.insert(QStringLiteral("markup"), Qt::mightBeRichText(widget->toolTip()));
            toolTips.append(entry);
        }
        // A text edit's entry holds its plain text plus the "images" and "links" arrays from
        // documentParts, merged into the same object.
        if (const auto *edit = qobject_cast<QTextEdit *>(widget)) {
            QJsonObject entry = where;
            entry.insert(QStringLiteral("text"), edit->toPlainText());
            const QJsonObject parts = documentParts(edit->document());
            for (auto it = parts.begin(); it != parts.end(); ++it)
                entry.insert(it.key(), it.value());
            documents.append(entry);
        }
    }
    return {{QStringLiteral("labels"), labels},
            {QStringLiteral("toolTips"), toolTips},
            {QStringLiteral("documents"), documents}};
}

// Only "Return" and "Escape" are known. The key goes to the window's focus widget, or to the
// window itself when nothing in it has focus. Unlike pressReturn, the events carry no text. The
// reply names the widget that took them, possibly an empty object name.
QJsonObject TestDriverCommands::key(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    const QString name = argument(request, "key");
    const QHash<QString, int> keys = {{QStringLiteral("Return"), Qt::Key_Return},
                                      {QStringLiteral("Escape"), Qt::Key_Escape}};
    if (!keys.contains(name)) refuse(QStringLiteral("no key %1").arg(name));
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, keys.value(name), Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, keys.value(name), Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    return {{QStringLiteral("widget"), target->objectName()}};
}

// "slot" must lie in [0, kSlotCount); a missing slot reads as -1 and refuses. With no picture yet,
// png stays empty and "png" is an empty string while the counts are still reported.
QJsonObject TestDriverCommands::remoteVideo(const QJsonObject &request) {
    const VideoChatController *call = VideoChatController::sharedInstance();
    VideoFrameWorkers *workers = call ? call->frameWorkers() : nullptr;
    if (!workers) refuse(QStringLiteral("no call session"));
    const int slot = request.value(QLatin1String("slot")).toInt(-1);
    if (slot < 0 || slot >= RemoteVideoSlots::kSlotCount) refuse(QStringLiteral("no slot %1").arg(slot));
    const RemoteVideoSlots::Picture picture = workers->remoteSlots().picture(slot);
    const VideoFrameWorkers::Meter meter = workers->meter(slot);
    QByteArray png;
    QBuffer buffer(&png);
    if (!picture.image.isNull() &&
        (!buffer.open(QIODevice::WriteOnly) || !picture.image.save(&buffer, "PNG")))
        refuse(QStringLiteral("cannot write the picture"));
    // The picture's kind is used as an index into this array of names.
    const char *kinds[] = {"", "JPEG", "MPEG-4"};
    return {{QStringLiteral("pictures"), qint64(picture.count)},
            {QStringLiteral("kind"), QLatin1String(kinds[int(picture.kind)])},
            {QStringLiteral("frames"), qint64(meter.frames)},
            {QStringLiteral("bytes"), qint64(meter.bytes)},
            {QStringLiteral("png"), QString::fromLatin1(png.toBase64())}};
}

// Needs both a call session and a voice engine. A participant with a negative channel reports
// level 0 without asking the engine.
QJsonObject TestDriverCommands::voice(const QJsonObject &) {
    const VideoChatController *call = VideoChatController::sharedInstance();
    VoiceEngine *engine = VoiceEngine::sharedInstance();
    if (!call || !engine) refuse(QStringLiteral("no call session or no voice engine"));
    QJsonArray participants;
    for (const VideoChatParticipantPtr &p : call->participants()) {
        const int channel = p->voiceChannel();
        participants.append(
            QJsonObject{{QStringLiteral("userID"), p->userID()},
                        {QStringLiteral("channel"), channel},
                        {QStringLiteral("level"), channel < 0 ? 0 : engine->outputLevel(channel)}});
    }
    return {{QStringLiteral("participants"), participants},
            {QStringLiteral("outputLevel"), engine->outputLevel(-1)},
            {QStringLiteral("inputLevel"), engine->inputLevel()}};
}

namespace {
// How long a window may take to become the active one: a busy machine's window manager can take seconds,
// and the tests wait longer than this for any answer.
constexpr int kActivationWaitMs = 20000;

// The condition is checked first, so one already true returns at once without processing events.
// The timeout is checked only between passes, so the wait can run past timeoutMs by one pass.
// Processing events lets the window manager's answers, timers and other sockets run meanwhile.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Asks for the window to be the active one, again each second while the window manager has not made it
// so (a window that opened meanwhile may have taken the activation).
bool becomeActive(QWidget *window) {
    QElapsedTimer sinceAsked;
    const auto ask = [&] {
        window->raise();
        window->activateWindow();
        sinceAsked.start();
    };
    ask();
    return waitUntil(
        [&] {
            if (QApplication::activeWindow() == window) return true;
            if (sinceAsked.elapsed() > 1000) ask();
            return false;
        },
        kActivationWaitMs);
}

// The active window and any modal or pop-up window, for a refusal that says why a window was not made
// active.
QString whatIsActive() {
    // A window is shown as its quoted title and class, or "none" when there is no window of that
    // kind.
    const auto titled = [](const QWidget *widget) {
        return widget
                   ? QStringLiteral("\"%1\" %2")
                         .arg(widget->windowTitle(), QString::fromLatin1(widget->metaObject()->className()))
                   : QStringLiteral("none");
    };
    return QStringLiteral("active: %1, modal: %2, pop-up: %3")
        .arg(titled(QApplication::activeWindow()), titled(QApplication::activeModalWidget()),
             titled(QApplication::activePopupWidget()));
}

// The first item that is not a separator and has the plain title is used; an item that opens a
// submenu matches by its title too.
QAction *itemNamed(const QMenu *menu, const QString &text) {
    for (QAction *item : menu->actions())
        if (!item->isSeparator() && plain(item->text()) == text) return item;
    refuse(QStringLiteral("no item %1 in %2").arg(text, plain(menu->title())));
}

// Chooses the item as the member does: the menu opens (and validates its items), the item is triggered
// when enabled, the menu closes.
QJsonObject choose(QMenu *menu, const QString &text) {
    emit menu->aboutToShow();
    QAction *item = itemNamed(menu, text);
    const bool enabled = item->isEnabled();
    emit menu->aboutToHide();
    if (!enabled) refuse(QStringLiteral("%1 is disabled").arg(text));
    item->trigger();
    return {{QStringLiteral("text"), plain(item->text())}};
}
} // namespace

// Only a menu bar that is a direct child of the window counts, and only the first. Only the menu's
// own items are searched, so an item inside a submenu is not reached. "item" is read only once a
// menu title matches, so a wrong title refuses before a missing item does.
QJsonObject TestDriverCommands::menu(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    const QString title = argument(request, "menu");
    const QList<QMenuBar *> bars = window->findChildren<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (bars.isEmpty() || !bars.first()->isVisible())
        refuse(QStringLiteral("%1 has no menu bar").arg(window->windowTitle()));
    // Choosing from a window's menu bar makes that window the active one first.
    if (!becomeActive(window))
        refuse(QStringLiteral("%1 did not become the active window (%2)")
                   .arg(window->windowTitle(), whatIsActive()));
    for (QAction *top : bars.first()->actions())
        if (top->menu() && plain(top->text()) == title) return choose(top->menu(), argument(request, "item"));
    refuse(QStringLiteral("no menu %1 in %2").arg(title, window->windowTitle()));
}

// Unlike select, the row is matched in column 0 only. visualRect is in viewport coordinates, which
// is what the event sent to the viewport expects.
QJsonObject TestDriverCommands::contextMenu(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    auto *view = widgetIn<QAbstractItemView>(window, argument(request, "view"));
    const QString row = argument(request, "row");
    const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, row, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
    if (found.isEmpty()) refuse(QStringLiteral("%1 has no row %2").arg(view->objectName(), row));
    view->scrollTo(found.first());
    const QPoint point = view->visualRect(found.first()).center();
    // The right-click as the window system delivers it: the view selects the row and shows its menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &event);
    // The view's handler must leave its menu open as the active pop-up when sendEvent returns. A
    // menu run with exec would not return until it closed.
    QMenu *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!shown) refuse(QStringLiteral("no menu for %1").arg(row));
    const QString text = argument(request, "item");
    // Enabled is read while the menu is open, before close runs its handlers. The item is then
    // triggered after the menu is gone, as for a member's choice.
    QAction *item = itemNamed(shown, text);
    const bool enabled = item->isEnabled();
    shown->close();
    if (!enabled) refuse(QStringLiteral("%1 is disabled").arg(text));
    item->trigger();
    return {{QStringLiteral("text"), plain(item->text())}};
}

// The count runs from this object's construction and is never reset, so tests compare a reading
// before an action with one after.
QJsonObject TestDriverCommands::beeps(const QJsonObject &) {
    return {{QStringLiteral("beeps"), beepCount()}};
}

// Only the first fragment whose anchor target equals "link" exactly is clicked. The events go
// straight to the viewport, without pointerClick's reachability checks.
QJsonObject TestDriverCommands::clickLink(const QJsonObject &request) {
    QWidget *window = targetWindow(request);
    auto *view = widgetIn<QTextEdit>(window, argument(request, "view"));
    const QString link = argument(request, "link");
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != link) continue;
            // The middle of the link's first character, as the member's pointer would be.
            QTextCursor cursor(view->document());
            // The cursor after the link's first character has its rectangle on the boundary
            // between the first and second characters. Moving 2 pixels left lands on the first: a
            // link starting at position 10 puts the cursor at 11.
            cursor.setPosition(fragment.position() + 1);
            const QPoint point = view->cursorRect(cursor).center() - QPoint(2, 0);
            // Press and release go to the same point. Only the press reports the button held, as
            // in a real click.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent click(type, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &click);
            }
            return {};
        }
    }
    refuse(QStringLiteral("%1 has no link %2").arg(view->objectName(), link));
}

QJsonObject TestDriverCommands::controls(const QJsonObject &request) {
    return {{QStringLiteral("controls"), ReachableControls::in(targetWindow(request))}};
}

// Keys are tested by presence, in order: item, then menu, tab, link, row, and finally widget. An
// "item" request looks only at the active pop-up and never resolves a window. The window declared
// in the second condition stays in scope for every later branch. A key that is present but empty
// still picks its branch and then refuses as missing.
QJsonObject TestDriverCommands::locate(const QJsonObject &request) {
    QRect found;
    QJsonObject reply;
    if (request.contains(QLatin1String("item"))) {
        const QString item = argument(request, "item");
        found = ScreenLocations::ofMenuItem(qobject_cast<QMenu *>(QApplication::activePopupWidget()), item);
        if (found.isEmpty())
            refuse(QStringLiteral("no open menu with an item %1 (%2)").arg(item, whatIsActive()));
    } else if (QWidget *window = targetWindow(request); request.contains(QLatin1String("menu"))) {
        const QString title = argument(request, "menu");
        found = ScreenLocations::ofMenuTitle(window, title);
        if (found.isEmpty())
            refuse(QStringLiteral("no menu %1 on the menu bar of %2").arg(title, windowOf(window)));
    } else if (request.contains(QLatin1String("tab"))) {
        const QString tab = argument(request, "tab");
        found = ScreenLocations::ofTab(window, tab);
        if (found.isEmpty()) refuse(QStringLiteral("no tab %1 in %2").arg(tab, windowOf(window)));
    } else if (request.contains(QLatin1String("link"))) {
        auto *view = widgetIn<QTextEdit>(window, argument(request, "view"));
        const QString link = argument(request, "link");
        found = ScreenLocations::ofLink(view, link);
        if (found.isEmpty()) refuse(QStringLiteral("%1 shows no link to %2").arg(view->objectName(), link));
    } else if (request.contains(QLatin1String("row"))) {
        auto *view = widgetIn<QAbstractItemView>(window, argument(request, "view"));
        const QString row = argument(request, "row");
        found = ScreenLocations::ofRow(view, row);
        if (found.isEmpty()) refuse(QStringLiteral("%1 shows no row %2").arg(view->objectName(), row));
    } else {
        // Only the widget case adds enabled and focused to the reply. Every case refuses on an
        // empty rectangle before the screen location is added.
        QWidget *widget = widgetIn<QWidget>(window, argument(request, "widget"));
        found = ScreenLocations::ofWidget(widget);
        if (found.isEmpty()) refuse(QStringLiteral("%1 is not on the screen").arg(widget->objectName()));
        reply = {{QStringLiteral("enabled"), widget->isEnabled()},
                 {QStringLiteral("focused"), window->focusWidget() == widget}};
    }
    reply.insert(QStringLiteral("screen"), ScreenLocations::toJson(found));
    return reply;
}

// Only the pop-up that currently has the mouse and keyboard is reported. Menus are described in
// full; any other pop-up reports its class name only.
QJsonObject TestDriverCommands::popup(const QJsonObject &) {
    QWidget *open = QApplication::activePopupWidget();
    if (!open) refuse(QStringLiteral("no pop-up is open (%1)").arg(whatIsActive()));
    if (const auto *menu = qobject_cast<const QMenu *>(open)) return ScreenLocations::describe(menu);
    return {{QStringLiteral("className"), QLatin1String(open->metaObject()->className())}};
}

// Every field may be empty: no focus widget gives an empty name and class, no active window an
// empty "active", and the first responder's view may be null.
QJsonObject TestDriverCommands::focus(const QJsonObject &request) {
    const QWidget *window = targetWindow(request);
    const QWidget *focused = window->focusWidget();
    const QWidget *active = QApplication::activeWindow();
    // What the window's commands act on, beside where its keyboard is.
    const QWidget *responder = FirstResponder::of(window)->view();
    return {{QStringLiteral("widget"), focused ? focused->objectName() : QString()},
            {QStringLiteral("className"),
             focused ? QLatin1String(focused->metaObject()->className()) : QLatin1String("")},
            {QStringLiteral("firstResponder"), responder ? responder->objectName() : QString()},
            {QStringLiteral("active"), active ? windowOf(active) : QString()}};
}

// Only the clipboard's plain text is returned; other formats it holds are not read.
QJsonObject TestDriverCommands::clipboard(const QJsonObject &) {
    return {{QStringLiteral("text"), QGuiApplication::clipboard()->text()}};
}

// A reset comes before the reading, so the reply right after a reset reports the longest stall
// since that reset.
QJsonObject TestDriverCommands::stall(const QJsonObject &request) const {
    if (request.value(QLatin1String("reset")).toBool()) stall_->reset();
    return {{QStringLiteral("longestMs"), stall_->longestMs()}};
}
