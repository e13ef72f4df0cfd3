// Pal-state pushes as a member waits for them: 10,000 "PSU" messages written by another thread into a
// loopback connection, read by the presence client into a session of 500 pals while the main window
// shows them in its pals outline. Beside it, the bare work on the same bytes: split at "<ET>" and
// decoded as UTF-8, once as they arrive through the same kind of connection and once from memory.
//
//   ninja -C build DTSControllerBench && build/bench/DTSControllerBench
//
// It needs a display (Xvfb, or QT_QPA_PLATFORM=offscreen).

#include "OwnHomeFolders.h"

#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "protocols/COSCache.h"
#include "protocols/DTSController.h"
#include "protocols/InviteCache.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "protocols/WindowServices.h"
#include "session/LoginSession.h"
#include "session/PalGroup.h"
#include "session/SessionNotifications.h"

#include <QApplication>
#include <QDir>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kMessages = 10000;
constexpr int kPals = 500;
constexpr int kGroups = 10;
constexpr int kFirstPal = 1000;
const QByteArray kTerminator = QByteArrayLiteral("<ET>");

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useOwnHomeFolders();
    static int argc = 1;
    static char name[] = "DTSControllerBench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// States cycle through online, away, do not disturb, offline and invisible, so every message moves its
// pal within the outline or between its lists.
QByteArray palStateMessages() {
    static const int states[] = {'e', 'f', 'i', 'a', 'b'};
    QByteArray bytes;
    for (int i = 0; i < kMessages; ++i) {
        const int userID = kFirstPal + i % kPals;
        bytes += "PSU\r\nlID:" + QByteArray::number(userID) + "\r\nsIP:198.51.100." +
                 QByteArray::number(i % 250) + "\r\nsLIP:10.0.0." + QByteArray::number(i % 200) +
                 "\r\nlBP:" + QByteArray::number(2000 + i % 7) +
                 "\r\niST:" + QByteArray::number(states[i % 5]) + kTerminator;
    }
    return bytes;
}

// Writes the whole burst into the one connection it accepted, each time it is asked to.
class Sender {
public:
    explicit Sender(QByteArray bytes)
        : bytes_(std::move(bytes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Sender() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    void sendBurst() {
        {
            std::lock_guard lock(mutex_);
            ++bursts_;
        }
        wake_.notify_all();
    }

private:
    void run() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        int sent = 0;
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || bursts_ > sent; });
            if (stop_) break;
            ++sent;
            lock.unlock();
            for (qsizetype at = 0; at < bytes_.size();) {
                const ssize_t n =
                    ::send(connection, bytes_.constData() + at, size_t(bytes_.size() - at), MSG_NOSIGNAL);
                if (n <= 0) break;
                at += n;
            }
        }
        ::close(connection);
    }

    QByteArray bytes_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int bursts_ = 0;
    bool stop_ = false;
};

std::unique_ptr<LoginSession> sessionWithPals() {
    auto session = std::make_unique<LoginSession>();
    session->reset();
    session->setUserName(QStringLiteral("bench"));
    session->setUserID(42);
    session->setSessionID(QStringLiteral("S1"));
    for (int g = 0; g < kGroups; ++g)
        session->addPalGroup(PalGroup::groupWithGroupID(10 + g, QStringLiteral("Group %1").arg(g)));
    for (int i = 0; i < kPals; ++i) {
        const PalGroupPtr group = session->palGroups()->at(i % kGroups);
        session->addPal(
            PalUser::userWithUserID(kFirstPal + i, group->groupID(), QStringLiteral("Pal %1").arg(i)), group);
    }
    session->setLoginState(LoginSession::Running);
    return session;
}

void processUntil(const std::function<bool()> &done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// What the presence client calls besides the session; pal states call none of it.
struct QuietNeighbours final : SessionServices, WebServiceServices, WindowServices {
    void endSession() override {}
    void playSoundWithPrefsKey(const QString &) override {}
    void retrieveQMList() override {}
    void retrieveProfileData(qint32, bool, bool, bool, const QString &, const QString &,
                             const QString &) override {}
    void runAlertPanel(const QString &, const QString &) override {}
};

void BM_PalStatesThroughASocketIntoTheOutline(benchmark::State &state) {
    ensureApplication();
    const auto session = sessionWithPals();
    MainWindowController *window = MainWindowController::sharedInstance();
    window->showWindow();
    QCoreApplication::processEvents();

    // Each pal-state message that names a pal of the session is applied between these two.
    int applied = 0;
    QObject counter;
    NotificationCenter::defaultCenter().addObserver(&counter, QLatin1String(kDidChangePalsNotification),
                                                    nullptr, [&applied](const Notification &) { ++applied; });
    Sender sender(palStateMessages());
    QuietNeighbours neighbours;
    COSCache presenceCache;
    InviteCache invitations;
    auto *dts = new DTSController({.session = *session,
                                   .facade = neighbours,
                                   .webService = neighbours,
                                   .windows = neighbours,
                                   .presenceCache = presenceCache,
                                   .invitations = invitations},
                                  QStringLiteral("127.0.0.1"), sender.port());
    dts->connectToServer();
    processUntil([dts] { return dts->connected(); });

    for (auto _ : state) {
        applied = 0;
        sender.sendBurst();
        processUntil([&applied] { return applied == kMessages; });
        QCoreApplication::processEvents(); // what the outline does with the last change
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    DTSController::dispose();
    NotificationCenter::defaultCenter().removeObserver(&counter);
    MainWindowController::dispose();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PalStatesThroughASocketIntoTheOutline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The messages cut out of a byte stream and decoded: how the bare work is done.
int splitAndDecode(const QByteArray &bytes, qsizetype &start) {
    int count = 0;
    for (qsizetype end = bytes.indexOf(kTerminator, start); end >= 0;
         end = bytes.indexOf(kTerminator, start)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(start, end - start));
        benchmark::DoNotOptimize(text.constData());
        start = end + kTerminator.size();
        ++count;
    }
    return count;
}

void BM_BareSplitAndDecodeThroughASocket(benchmark::State &state) {
    ensureApplication();
    Sender sender(palStateMessages());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sender.port());
    processUntil([&socket] { return socket.state() == QAbstractSocket::ConnectedState; });
    QByteArray buffer;
    int received = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        buffer += socket.readAll();
        qsizetype start = 0;
        received += splitAndDecode(buffer, start);
        buffer.remove(0, start);
    });
    for (auto _ : state) {
        received = 0;
        sender.sendBurst();
        processUntil([&received] { return received == kMessages; });
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareSplitAndDecodeThroughASocket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSplitAndDecodeInMemory(benchmark::State &state) {
    const QByteArray bytes = palStateMessages();
    for (auto _ : state) {
        qsizetype start = 0;
        benchmark::DoNotOptimize(splitAndDecode(bytes, start));
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareSplitAndDecodeInMemory)->Unit(benchmark::kMillisecond);
} // namespace
