#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Where clicked links go. Links found in other members' text open only with the schemes a browser
// or mail program should get (http, https, ftp, gopher, mailto); the program's own "orvo:" links
// stay inside the program. The session facade installs its handler once it exists; until then
// web and mail links open in the desktop's default program and "orvo:" links are logged.
class LinkHandler {
public:
    using Handler = std::function<void(const QUrl &)>;

    // Replaces the handler of URLTextView clicks; an empty one restores the built-in handler.
    static void setHandler(Handler handler);
    // Hands a clicked link to the handler.
    static void showUrl(const QUrl &url);
    // Opens an address in the desktop's default browser or mail program; false (nothing opened)
    // for an invalid address or a scheme outside the allowed ones.
    static bool openInBrowser(const QUrl &url);

    static bool isBrowserScheme(const QString &scheme); // http, https, ftp, gopher, mailto
    static bool isProgramScheme(const QString &scheme); // orvo

private:
    static void defaultHandler(const QUrl &url);
};
