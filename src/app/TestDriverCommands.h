#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

class LongestStall;
class QAction;
class QWidget;

// What the test driver can do, each as a member would: list the windows, trigger an action through the
// action router (refused while its validation disables it), click a button, type into a text field, read
// a widget's property, pick an item of a list, outline or pop-up by its text, list the rows of a list,
// read and answer the open message boxes, save a picture of a window, send a quick message (with a
// picture and a clip) through the web-service client, as the compose window does, read the member list
// the directory server client keeps, as the community pane would show it, read the current call's
// participants, remove one from the call, as the host's kick button in the call pane does, read what
// a remote video slot of the call received (its last picture, and the frames and bytes counted), read
// the levels of the call's voice as its level meters do, list every text the windows show with how
// it is read, and tell the longest the interface thread worked without turning back to its events.
//
// Windows are named by object name, title or class; widgets by object name within their window. A read
// also tells where the widget sits in its window's picture.
class TestDriverCommands {
public:
    TestDriverCommands();
    ~TestDriverCommands();

    // {"cmd": name, "id": any, ...arguments} to {"id", "ok": true, ...results} or {"id", "ok": false,
    // "error"}.
    QJsonObject run(const QJsonObject &request) const;

private:
    using Command = std::function<QJsonObject(const QJsonObject &)>;

    static QJsonObject windows(const QJsonObject &request);
    static QJsonObject trigger(const QJsonObject &request);
    static QJsonObject click(const QJsonObject &request);
    static QJsonObject setText(const QJsonObject &request);
    // Presses Return in a text field, as the member ends an entry.
    static QJsonObject pressReturn(const QJsonObject &request);
    static QJsonObject read(const QJsonObject &request);
    static QJsonObject select(const QJsonObject &request);
    static QJsonObject items(const QJsonObject &request);
    static QJsonObject messageBoxes(const QJsonObject &request);
    static QJsonObject answer(const QJsonObject &request);
    // The open save panel chooses {path}; the open print dialog prints to the PDF file {path}.
    static QJsonObject chooseFile(const QJsonObject &request);
    static QJsonObject printToFile(const QJsonObject &request);
    // {"window", "path"}: the window's picture saved as PNG; with "widget", that widget's alone.
    static QJsonObject screenshot(const QJsonObject &request);
    // {"window"}: the labels shown in the window whose text is cut off by their width, each with its
    // object name, text and the width it has and needs.
    static QJsonObject clippedLabels(const QJsonObject &request);
    // {"window"}: every text of the window that does not show whole (ClippedTexts), as "texts".
    static QJsonObject clippedTexts(const QJsonObject &request);
    // {"window"}, or none for every open message box: the wrapping labels with lines that do not show
    // whole (WrappedLines), as "labels", each with the title of its window.
    static QJsonObject clippedLines(const QJsonObject &request);
    static QJsonObject sendQuickMessage(const QJsonObject &request);
    static QJsonObject directoryUsers(const QJsonObject &request);
    static QJsonObject call(const QJsonObject &request);
    static QJsonObject kickOut(const QJsonObject &request);
    // {"window", "key": "Return" | "Escape"}: the key pressed where the window's typing goes.
    static QJsonObject key(const QJsonObject &request);
    static QJsonObject remoteVideo(const QJsonObject &request);
    // The playout mix's level and each participant's (0 to 9), and the microphone's.
    static QJsonObject voice(const QJsonObject &request);
    // {"window", "menu", "item"}: the item of the named menu of that window's own menu bar, chosen as the
    // member chooses it: the window is made active, the menu validated as it opens, the item triggered.
    static QJsonObject menu(const QJsonObject &request);
    // {"window", "view", "row", "item"}: a right-click on the row of a list (its text), then the item of
    // the menu that shows.
    static QJsonObject contextMenu(const QJsonObject &request);
    // {"beeps": n}: how often the program has beeped since it started (a refused keystroke, say).
    static QJsonObject beeps(const QJsonObject &request);
    // Every text the windows hold as the member would read it: each label's (message boxes' included)
    // and tool tip's text and whether it is read as markup, and each text view's plain text with the
    // pictures and links its document holds.
    static QJsonObject texts(const QJsonObject &request);
    // {"window", "view", "link"}: a click on the link of a text view whose target is that text.
    static QJsonObject clickLink(const QJsonObject &request);
    // {"window"}: where each control of the window lies once scrolled to, and whether it can be reached
    // there (ReachableControls), as "controls".
    static QJsonObject controls(const QJsonObject &request);
    // Where a member's pointer finds something on the screen ("screen": x, y, width, height), scrolled
    // into view first: {"window", "widget"} a widget (with "enabled" and "focused"), {"window", "view",
    // "row"} the row of a list that shows that text, {"window", "tab"} a tab of a tab bar, {"window", "menu"}
    // a title of the window's menu bar,
    // {"item"} an item of the open menu.
    static QJsonObject locate(const QJsonObject &request);
    // The open pop-up menu: its title and its items, each with its text, whether it is enabled and checked,
    // and where it lies.
    static QJsonObject popup(const QJsonObject &request);
    // {"window"}: the widget that has the window's keyboard focus ("widget", "className"), the window's
    // first responder ("firstResponder", its name; empty for none) and the title of the active window
    // ("active").
    static QJsonObject focus(const QJsonObject &request);
    // The clipboard's plain text ("text").
    static QJsonObject clipboard(const QJsonObject &request);
    // {"reset": true} starts counting afresh; then "longestMs": the longest the interface thread worked
    // without turning back to its events since (LongestStall).
    QJsonObject stall(const QJsonObject &request) const;

    QHash<QString, Command> commands_;
    std::unique_ptr<LongestStall> stall_;
};
