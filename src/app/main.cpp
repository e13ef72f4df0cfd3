#include "app/TestDriver.h"
#include "community/ChatRoomWindowController.h"
#include "mainwindow/MainWindowOpenerAdapter.h"
#include "platform/Log.h"
#include "platform/TCPSocket.h"
#include "platform/UserDefaults.h"
#include "protocols/ServiceAddresses.h"
#include "session/AppController.h"
#include "session/LiveSubsystems.h"
#include "session/SingleInstance.h"

#include <QApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Links of the program's own scheme given on the command line (the desktop entry passes one).
QStringList urlArguments(const QStringList &arguments) {
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QLatin1String("orvo:"), Qt::CaseInsensitive)) urls << arguments[i];
    return urls;
}

QWidget *firstExposedWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed())
            return widget;
    return nullptr;
}

// ORVO_SCREENSHOT_PATH: once the first window is on screen, save a picture of it there and quit.
void scheduleScreenshot(const QString &path) {
    auto *poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        QWidget *window = firstExposedWindow();
        if (!window) return;
        poll->deleteLater();
        // Let it paint once more after it became exposed.
        QTimer::singleShot(300, qApp, [window, path] {
            const bool saved = window->grab().save(path, "PNG");
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
    poll->start();
}

// SIGTERM (session end, kill), SIGINT and SIGHUP end the event loop as Quit does, so the ordered
// shutdown closes the message stores and logs out. The handler only writes a byte to a pipe; the
// loop reads it. A second signal while shutting down ends the program at once.
class TerminationSignals {
public:
    TerminationSignals() {
        if (::pipe2(pipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
            Log::line(QStringLiteral("cannot watch for termination signals: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
            pipe_ = {-1, -1};
            return;
        }
        s_writeEnd = pipe_[1];
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            std::array<char, 16> bytes;
            while (::read(pipe_[0], bytes.data(), bytes.size()) > 0) {
            }
            restore();
            QCoreApplication::exit(0);
        });
        struct sigaction action = {};
        action.sa_handler = &TerminationSignals::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], nullptr, &previous_[i]);
            // Started with it ignored (nohup): leave it so.
            if (previous_[i].sa_handler == SIG_IGN) continue;
            installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~TerminationSignals() {
        restore();
        s_writeEnd = -1;
        notifier_.reset();
        for (const int fd : pipe_)
            if (fd >= 0) ::close(fd);
    }
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

    static void handle(int) {
        const int savedErrno = errno;
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &byte, 1);
        errno = savedErrno;
    }

    void restore() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
        installed_ = {};
    }

    static_assert(std::atomic<int>::is_always_lock_free); // so the handler may read it
    static inline std::atomic<int> s_writeEnd{-1};        // the handler can reach nothing else
    std::array<int, 2> pipe_ = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, 3> previous_ = {};
    std::array<bool, 3> installed_ = {};
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvo VideoChat"));
    QApplication::setApplicationVersion(QStringLiteral(ORVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("orvo"));
    // Before any object that might read them.
    AppController::registerGlobalDefaults(UserDefaults::standardUserDefaults());

    const QStringList urls = urlArguments(QApplication::arguments());
    SingleInstance instance;
    if (instance.handOver(urls)) return 0; // the running instance takes them
    instance.listen();
    const TerminationSignals termination;

    // Every connection and listener of this copy uses its own address when one is configured.
    TCPSocket::setLocalBindAddress(ServiceAddresses::localAddress());
    LiveSubsystems subsystems;
    MainWindowOpenerAdapter mainWindow;
    ChatRoomWindowController chatRoom;
    AppController controller;
    controller.setInstanceChannel(&instance);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     &AppController::applicationWillTerminate);
    QTimer::singleShot(0, &controller, [&controller, urls] {
        controller.applicationDidFinishLaunching();
        for (const QString &url : urls)
            controller.getUrl(url);
    });

    // End-to-end tests drive the program through this socket; without the variable there is none.
    const std::unique_ptr<TestDriver> testDriver = TestDriver::fromEnvironment();

    const QString screenshotPath = qEnvironmentVariable("ORVO_SCREENSHOT_PATH");
    if (!screenshotPath.isEmpty()) scheduleScreenshot(screenshotPath);
    if (qEnvironmentVariableIsSet("ORVO_QUIT_AFTER_START")) QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
