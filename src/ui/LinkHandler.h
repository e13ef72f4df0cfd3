#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Where clicked links go. Links found in other members' text open only with the schemes a browser
// or mail program should get (http, https, ftp, gopher, mailto); the program's own "orvo:" links
// stay inside the program. The session facade installs its handler once it exists; until then
// web and mail links open in the desktop's default program and "orvo:" links are logged. When no
// program of the desktop opens an address (no browser installed), the member is told so in the window
// the link was clicked in: at once when the desktop names no program for it at all.
class LinkHandler {
public:
    using Handler = std::function<void(const QUrl &)>;
    // Hands an address to the desktop and later calls done with whether a program took it.
    using Opener = std::function<void(const QUrl &, std::function<void(bool opened)> done)>;

    // Replaces the handler of URLTextView clicks; an empty one restores the built-in handler.
    static void setHandler(Handler handler);
    // Hands a clicked link to the handler.
    static void showUrl(const QUrl &url);
    // Opens an address in the desktop's default browser or mail program; false (nothing opened)
    // for an invalid address or a scheme outside the allowed ones. Opening goes on in the background:
    // when it fails, a sheet on the active window says so.
    static bool openInBrowser(const QUrl &url);
    // Replaces how addresses reach the desktop; an empty one restores the desktop's opener (xdg-open,
    // or Qt's own search for a browser where xdg-open is missing).
    static void setOpener(Opener opener);

    // The address as the member may see it and the log may keep it: without a session's credentials
    // (the user name and password part, and an "Auth" or "password" query item).
    static QString shownAddress(const QUrl &url);

    static bool isBrowserScheme(const QString &scheme); // http, https, ftp, gopher, mailto
    static bool isProgramScheme(const QString &scheme); // orvo

private:
    static void defaultHandler(const QUrl &url);
    static void openWithDesktop(const QUrl &url, std::function<void(bool)> done);
};
