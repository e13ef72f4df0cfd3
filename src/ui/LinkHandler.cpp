#include "ui/LinkHandler.h"

#include "platform/Log.h"

#include <QDesktopServices>

namespace {
LinkHandler::Handler &installedHandler() {
    static LinkHandler::Handler handler;
    return handler;
}
} // namespace

void LinkHandler::setHandler(Handler handler) {
    installedHandler() = std::move(handler);
}

void LinkHandler::showUrl(const QUrl &url) {
    if (installedHandler())
        installedHandler()(url);
    else
        defaultHandler(url);
}

bool LinkHandler::isBrowserScheme(const QString &scheme) {
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("gopher"),
                                        QStringLiteral("mailto")};
    return schemes.contains(scheme.toLower());
}

bool LinkHandler::isProgramScheme(const QString &scheme) {
    return scheme.compare(QLatin1String("orvo"), Qt::CaseInsensitive) == 0;
}

bool LinkHandler::openInBrowser(const QUrl &url) {
    if (!url.isValid() || !isBrowserScheme(url.scheme())) return false;
    return QDesktopServices::openUrl(url);
}

void LinkHandler::defaultHandler(const QUrl &url) {
    if (isProgramScheme(url.scheme())) {
        Log::line(QStringLiteral("no handler for %1").arg(url.toString()));
        return;
    }
    openInBrowser(url);
}
