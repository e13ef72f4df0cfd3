/*
 * Drives the program with real X input. Each pointer or keyboard step runs xdotool against the
 * window manager's display, and each widget click aims at the centre of the screen rectangle that
 * the program's "locate" driver request returns. Every step returns an AssertionResult that says
 * what it could not do. Steps that depend on the program's own timing, such as a window becoming
 * active or a menu opening, poll through ProgramDriver::waitFor with bounded waits.
 */
#include "support/RealInput.h"

#include "support/DriverChecks.h"
#include "support/WindowManagerDisplay.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// A missing key reads as 0 through toInt, so an absent rectangle comes out empty, which callers
// take as "not found".
QRect rectIn(const QJsonObject &r) {
    return QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                 r.value("height").toInt());
}

// The rectangle of a locate reply lies under "screen"; a reply without it yields an empty QRect.
QRect rectOf(const QJsonObject &reply) {
    return rectIn(reply.value(QLatin1String("screen")).toObject());
}

QString errorOf(const QJsonObject &reply) {
    return reply.value(QLatin1String("error")).toString();
}

// For example, a width of 200 and a height of 100 at 10,20 reads "200x100 at 10,20".
QString described(const QRect &r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

RealInput::RealInput(const WindowManagerDisplay &display, ProgramDriver &program)
    : display_(display)
    , program_(program) {}

// This only changes the options, so it has to come before the program starts. It sends the program
// to that display through the X11 (xcb) platform.
void RealInput::placeOn(const WindowManagerDisplay &display, ProgramDriver::Options &options) {
    options.environment.insert(QStringLiteral("DISPLAY"), display.display());
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

// The tool keeps the test's environment except DISPLAY, so it acts on this display. A timeout, a
// crash or a nonzero exit counts as failure; the tool is then killed and briefly awaited so it
// does not outlive this call.
testing::AssertionResult RealInput::xdotool(const QStringList &arguments, QString *output) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_.display());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kEventWaitMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        return testing::AssertionFailure()
               << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString()
               << " failed: " << QString::fromLocal8Bit(tool.readAllStandardError()).trimmed().toStdString();
    }
    // Output is written only on success, trimmed of the trailing newline.
    if (output) *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    return testing::AssertionSuccess();
}

// When xdotool fails, as with no active window, the title comes back empty.
QString RealInput::activeWindowTitle() const {
    QString title;
    if (!xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &title)) return {};
    return title;
}

// Builds a failure message that sets the program's view of its windows beside the window system's
// frames of that title, so a mismatch between the two shows.
std::string RealInput::whereTheWindowsAre(const QString &title) {
    QStringList shown;
    for (const QJsonValue &value : program_.windows()) {
        const QJsonObject window = value.toObject();
        shown << QStringLiteral("\"%1\" %2%3")
                     .arg(window.value("title").toString(),
                          described(rectIn(window.value("geometry").toObject())),
                          window.value("active").toBool() ? QStringLiteral(", active") : QString());
    }
    QStringList onDisplay;
    for (const QString &id : display_.windowsNamed(title))
        onDisplay << described(display_.frameGeometry(id));
    return QStringLiteral("the program shows %1; the window system shows \"%2\" %3")
        .arg(shown.isEmpty() ? QStringLiteral("no window") : shown.join(QStringLiteral(", ")), title,
             onDisplay.isEmpty() ? QStringLiteral("nowhere") : onDisplay.join(QStringLiteral(" and ")))
        .toStdString();
}

// Both sides must agree: the window manager's active window carries the title, and the program
// reports that same window as active. Only the first window of the program with that title is
// checked.
testing::AssertionResult RealInput::waitUntilActive(const QString &title) {
    const auto programSeesIt = [&] {
        for (const QJsonValue &window : program_.windows())
            if (window.toObject().value("title") == title) return window.toObject().value("active").toBool();
        return false;
    };
    // On timeout, the message gives the window that is active instead, plus where every window
    // lies.
    if (program_.waitFor([&] { return activeWindowTitle() == title && programSeesIt(); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "\"" << title.toStdString() << "\" is not the active window; \""
           << activeWindowTitle().toStdString() << "\" is; " << whereTheWindowsAre(title);
}

// The wait goes on until exactly one window of that title exists. Zero windows or duplicates fail
// and report the count, since a second window with the same title would make the target ambiguous.
testing::AssertionResult RealInput::activate(const QString &title) {
    QStringList found;
    program_.waitFor([&] { return (found = display_.windowsNamed(title)).size() == 1; });
    if (found.size() != 1)
        return testing::AssertionFailure()
               << found.size() << " windows titled \"" << title.toStdString() << "\" on the display";
    // With --sync, xdotool waits for the window manager to activate the window; the program's own
    // view is then awaited separately.
    if (auto activated = xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), found.first()});
        !activated)
        return activated;
    return waitUntilActive(title);
}

// The request is copied and gets "cmd" added, so callers pass only the target keys. On a failed
// reply the result is empty and the driver's error goes to error when one is asked for.
QRect RealInput::locate(const QJsonObject &request, QString *error) {
    QJsonObject asked = request;
    asked.insert(QStringLiteral("cmd"), QStringLiteral("locate"));
    const QJsonObject reply = program_.send(asked);
    if (!reply.value(QLatin1String("ok")).toBool()) {
        if (error) *error = errorOf(reply);
        return {};
    }
    return rectOf(reply);
}

testing::AssertionResult RealInput::moveTo(QPoint screen) {
    // A move with --sync waits for the pointer to move, which it never does when it lies there already
    // (a second click at one place): xdotool would wait many seconds before it gave up.
    QString where;
    // If the location query fails, lines stays empty, the check below misses, and the move is made
    // anyway.
    const QStringList lines = xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &where)
                                  ? where.split(QLatin1Char('\n'))
                                  : QStringList();
    if (lines.contains(QStringLiteral("X=%1").arg(screen.x())) &&
        lines.contains(QStringLiteral("Y=%1").arg(screen.y())))
        return testing::AssertionSuccess();
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
                    QString::number(screen.y())});
}

// The left button ("1") is clicked wherever the pointer lies after the move.
testing::AssertionResult RealInput::clickAt(QPoint screen) {
    if (auto moved = moveTo(screen); !moved) return moved;
    return xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The button stays down until release(), so moveTo calls in between drag.
testing::AssertionResult RealInput::pressAt(QPoint screen) {
    if (auto moved = moveTo(screen); !moved) return moved;
    return xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
}

testing::AssertionResult RealInput::release() {
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The button is xdotool's number: "1" is left and "3" is right. A widget that is not found, or
// that has zero size, gives an empty rectangle and a failure.
testing::AssertionResult RealInput::clickWidget(const QString &window, const QString &widget,
                                                const QString &button) {
    QString error;
    const QRect where = locate({{"window", window}, {"widget", widget}}, &error);
    if (where.isEmpty())
        return testing::AssertionFailure()
               << "no " << widget.toStdString() << " to click: " << error.toStdString();
    if (auto moved = moveTo(where.center()); !moved) return moved;
    return xdotool({QStringLiteral("click"), button});
}

testing::AssertionResult RealInput::click(const QString &window, const QString &widget) {
    return clickWidget(window, widget, QStringLiteral("1"));
}

testing::AssertionResult RealInput::rightClick(const QString &window, const QString &widget) {
    return clickWidget(window, widget, QStringLiteral("3"));
}

testing::AssertionResult RealInput::clickRow(const QString &window, const QString &view,
                                             const QString &text) {
    QString error;
    // The driver matches the row by its text within the view; the click lands on the middle of
    // that row's rectangle.
    const QRect where = locate({{"window", window}, {"view", view}, {"row", text}}, &error);
    if (where.isEmpty())
        return testing::AssertionFailure() << "no row " << text.toStdString() << ": " << error.toStdString();
    return clickAt(where.center());
}

testing::AssertionResult RealInput::clickTab(const QString &window, const QString &text) {
    QString error;
    const QRect where = locate({{"window", window}, {"tab", text}}, &error);
    if (where.isEmpty())
        return testing::AssertionFailure() << "no tab " << text.toStdString() << ": " << error.toStdString();
    return clickAt(where.center());
}

testing::AssertionResult RealInput::clickMenuTitle(const QString &window, const QString &title) {
    QString error;
    const QRect where = locate({{"window", window}, {"menu", title}}, &error);
    if (where.isEmpty())
        return testing::AssertionFailure()
               << "no menu " << title.toStdString() << ": " << error.toStdString();
    return clickAt(where.center());
}

testing::AssertionResult RealInput::clickMenuItem(const QString &item) {
    QRect where;
    QString error;
    // The menu opens in the program's own time.
    program_.waitFor([&] { return !(where = locate({{"item", item}}, &error)).isEmpty(); });
    if (where.isEmpty())
        return testing::AssertionFailure()
               << "no menu item " << item.toStdString() << ": " << error.toStdString();
    return clickAt(where.center());
}

testing::AssertionResult RealInput::chooseFromMenu(const QString &window, const QString &menu,
                                                   const QString &item) {
    // The item is looked for only after the title click succeeded, since the menu it belongs to
    // opens from that click.
    if (auto opened = clickMenuTitle(window, menu); !opened) return opened;
    return clickMenuItem(item);
}

// With --delay 30, xdotool waits 30 ms between the keys, and the chords follow in the order given.
testing::AssertionResult RealInput::key(const QStringList &chords) {
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                   chords);
}

testing::AssertionResult RealInput::type(const QString &text) {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// A pop-up counts as open while the driver's "popup" request succeeds. Stacked pop-ups, such as a
// menu over the menu bar's keyboard mode, can each need an Escape, so up to three rounds run. Each
// round waits up to 2 s for the pop-up to close.
testing::AssertionResult RealInput::escapeFromPopUps() {
    const auto open = [&] { return succeeded(program_.send({{"cmd", "popup"}})); };
    for (int i = 0; i < 3; ++i) {
        if (!open()) return testing::AssertionSuccess();
        if (auto pressed = key(QStringLiteral("Escape")); !pressed) return pressed;
        program_.waitFor([&] { return !open(); }, 2000);
    }
    return testing::AssertionFailure() << "a pop-up stays open";
}

// The request is repeated until a reply is ok and lists "items". The object stays empty when no
// such reply comes in time.
QJsonObject RealInput::openMenu() {
    QJsonObject menu;
    program_.waitFor([&] {
        const QJsonObject reply = program_.send({{QStringLiteral("cmd"), QStringLiteral("popup")}});
        if (!reply.value(QLatin1String("ok")).toBool() || !reply.contains(QLatin1String("items")))
            return false;
        menu = reply;
        return true;
    });
    return menu;
}

// The first item whose text matches gives its "enabled" flag. No open menu, or no matching item,
// gives nullopt.
std::optional<bool> RealInput::menuItemEnabled(const QString &item) {
    for (const QJsonValue &entry : openMenu().value(QLatin1String("items")).toArray())
        if (entry.toObject().value("text") == item) return entry.toObject().value("enabled").toBool();
    return std::nullopt;
}
