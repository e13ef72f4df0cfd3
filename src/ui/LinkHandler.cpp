/*
 * Routes clicked links and opens web and mail addresses with the desktop's programs. showUrl goes
 * to the installed handler, else to defaultHandler, which logs program links and sends the others
 * through openInBrowser. openInBrowser filters schemes, then passes the address to the installed
 * opener or to xdg-open, whose answer arrives later through a done callback. A failure is logged
 * with credentials removed by shownAddress, and shown in a message box over the window that was
 * active at the click. The handler and the opener live in function-local statics made on first
 * use.
 */
#include "ui/LinkHandler.h"

#include "platform/DesktopHandlers.h"
#include "platform/Log.h"
#include "ui/PlainMessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {
LinkHandler::Handler &installedHandler() {
    static LinkHandler::Handler handler;
    return handler;
}

LinkHandler::Opener &installedOpener() {
    static LinkHandler::Opener opener;
    return opener;
}

// xdg-open's own failures: no program for the address (3), or the program failed (4).
bool isOpenerFailure(int exitCode) {
    return exitCode == 3 || exitCode == 4;
}

void tellNotOpened(QWidget *window, const QUrl &url, bool noProgram) {
    const bool mail = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
    const QString shown = LinkHandler::shownAddress(url);
    QString details;
    if (noProgram)
        details = mail ? QObject::tr("No mail program is set up on this desktop to open %1. Install a mail "
                                     "program, or choose one as the desktop's default.")
                             .arg(shown)
                       : QObject::tr("No web browser is set up on this desktop to open %1. Install a web "
                                     "browser, or choose one as the desktop's default.")
                             .arg(shown);
    else
        details = mail ? QObject::tr("No mail program of this desktop opened %1.").arg(shown)
                       : QObject::tr("No web browser of this desktop opened %1. Install a web browser, "
                                     "or choose one as the desktop's default.")
                             .arg(shown);
    // The box goes over the clicked window's top-level window as a window-modal sheet; with no
    // window left it is application-modal on its own. It deletes itself when closed.
    QWidget *parent = window ? window->window() : nullptr;
    auto *box = new PlainMessageBox(QMessageBox::Warning, QString(),
                                    mail ? QObject::tr("The message could not be started")
                                         : QObject::tr("The page could not be opened"),
                                    QMessageBox::Ok, parent);
    box->setDetails(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        box->open();
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
}
} // namespace

void LinkHandler::setHandler(Handler handler) {
    installedHandler() = std::move(handler);
}

void LinkHandler::showUrl(const QUrl &url) {
    // An empty handler tests false, which is how setHandler with an empty one brings back the
    // built-in handler.
    if (installedHandler())
        installedHandler()(url);
    else
        defaultHandler(url);
}

bool LinkHandler::isBrowserScheme(const QString &scheme) {
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("gopher"),
                                        QStringLiteral("mailto")};
    // Schemes are compared in lower case, so "HTTP" counts too.
    return schemes.contains(scheme.toLower());
}

bool LinkHandler::isProgramScheme(const QString &scheme) {
    return scheme.compare(QLatin1String("orvo"), Qt::CaseInsensitive) == 0;
}

void LinkHandler::setOpener(Opener opener) {
    installedOpener() = std::move(opener);
}

bool LinkHandler::openInBrowser(const QUrl &url) {
    if (!url.isValid() || !isBrowserScheme(url.scheme())) return false;
    // A guarded pointer: if the window closes before opening fails, it reads null and the message
    // box comes up without a parent.
    const QPointer<QWidget> window(QApplication::activeWindow());
    // With nothing on this desktop to open the address, the member hears it at once rather than after
    // the desktop's opener has tried every program it knows.
    if (!installedOpener() && !desktophandlers::hasHandlerForScheme(url.scheme())) {
        Log::line(QStringLiteral("no program of the desktop opens %1").arg(shownAddress(url)));
        tellNotOpened(window, url, true);
        // True even here, since the address was accepted and the member has been told; false is
        // kept for addresses that are turned away.
        return true;
    }
    auto done = [window, url](bool opened) {
        if (opened) return;
        Log::line(QStringLiteral("no program of the desktop opened %1").arg(shownAddress(url)));
        tellNotOpened(window, url, false);
    };
    if (installedOpener())
        installedOpener()(url, std::move(done));
    else
        openWithDesktop(url, std::move(done));
    return true;
}

QString LinkHandler::shownAddress(const QUrl &url) {
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo);
    QUrlQuery query(shown);
    for (const auto &[key, value] : query.queryItems()) {
        if (key.compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            query.removeAllQueryItems(key);
    }
    // An emptied query is dropped, so no bare question mark is left.
    if (query.isEmpty())
        shown.setQuery(QString());
    else
        shown.setQuery(query);
    return shown.toString();
}

void LinkHandler::openWithDesktop(const QUrl &url, std::function<void(bool)> done) {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        // Without xdg-open, Qt's answer is known at once and reported straight away.
        done(QDesktopServices::openUrl(url));
        return;
    }
    // xdg-open may wait for the browser it starts, so its answer is awaited in the background. It is
    // left running when the program quits: ending it could end the member's browser.
    auto *opener = new QProcess;
    // What it prints names the address, which may carry the session's credentials: not for the log.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->setProgram(xdgOpen);
    // A checked address as one argument: it cannot be read as an option.
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, done](int exitCode, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         // A crash ends with CrashExit and counts as not opened.
                         done(status == QProcess::NormalExit && !isOpenerFailure(exitCode));
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, done](QProcess::ProcessError error) {
        // Only a failed start needs handling here: after the other errors the process still sends
        // finished, which reports the result and frees it.
        if (error != QProcess::FailedToStart) return;
        opener->deleteLater();
        done(false);
    });
    opener->start();
}

void LinkHandler::defaultHandler(const QUrl &url) {
    if (isProgramScheme(url.scheme())) {
        Log::line(QStringLiteral("no handler for %1").arg(url.toString()));
        return;
    }
    // Any other scheme outside the browser list is turned away by openInBrowser without a message.
    openInBrowser(url);
}
