// The Community tab's gallery of 1,000 members, each with a picture, from the stand-in service running in a
// process of its own: from the member list's reload until every member's picture shows in the gallery,
// and the interface thread's longest stall meanwhile. The gallery waits half a second after a reload
// before it asks for anything; fetch_ms is the time after that pause. Beside it the bare work: the same
// 1,000 profile requests through libcurl alone (one multi handle, the same limit of connections per host),
// the replies read and dropped. x_bare is fetch_ms as a multiple of bare_ms.
//
//   ninja -C build GalleryBench && QT_QPA_PLATFORM=offscreen build/bench/GalleryBench
//
// Goal: x_bare at most 3, and no stall of the interface thread over 100 ms.

#include "community/windows/CommunityController.h"
#include "community/windows/GalleryDirectoryDataSource.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "support/StandInProcess.h"
#include "support/WebScripts.h"

#include "BenchApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <functional>
#include <memory>

namespace {

constexpr int kMembers = 1000;
constexpr qint32 kViewerID = 1000;
constexpr qint32 kFirstMemberID = 2000;

struct Service {
    std::unique_ptr<StandInProcess> standIn;
    QString webHost;
    QString sessionID;
    QTemporaryDir cacheHome;
};

// The stand-in with the viewer and the 1,000 members, the viewer logged in; made once.
Service *service() {
    ensureBenchApplication<QApplication>("GalleryBench"); // outlives the service, which stops at exit
    static std::unique_ptr<Service> made;
    if (made) return made.get();
    auto s = std::make_unique<Service>();
    QList<StandInProcess::Member> members{{"viewer", "viewer-secret", kViewerID, "Viewer", {}}};
    for (int i = 0; i < kMembers; ++i)
        members.append({QStringLiteral("m%1").arg(i),
                        QStringLiteral("pw"),
                        kFirstMemberID + i,
                        QStringLiteral("Member %1").arg(i),
                        {}});
    s->standIn = std::make_unique<StandInProcess>(members);
    if (!s->standIn->start(false)) {
        qWarning("%s", qPrintable(s->standIn->diagnostics()));
        return nullptr;
    }
    s->webHost = s->standIn->webHost();
    const auto login =
        webscripts::call(s->webHost, QStringLiteral("authenticateUser"),
                         webscripts::loginFields(QStringLiteral("viewer"), QStringLiteral("viewer-secret")));
    s->sessionID = login.value(QStringLiteral("uidSessionID"));
    if (s->sessionID.isEmpty()) return nullptr;
    qputenv("ORVO_WEB_HOST", s->webHost.toUtf8());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(s->cacheHome.path()));
    made = std::move(s);
    return made.get();
}

QByteArray profileForm(const Service &s, qint32 userID) {
    return QStringLiteral(
               "lngUserID=%1&uidSessionID=%2&lngProfileUserID=%3&blnLargePic=1&blnSmallPic=1&blnTextData=1")
        .arg(kViewerID)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(s.sessionID)))
        .arg(userID)
        .toUtf8();
}

size_t dropBytes(char *, size_t size, size_t count, void *total) {
    *static_cast<qint64 *>(total) += qint64(size * count);
    return size * count;
}

// The 1,000 requests through libcurl alone; the seconds they took and the bytes received.
double bareFetch(const Service &s, qint64 *bytes) {
    const QByteArray url =
        QStringLiteral("http://%1/videochat9/retrieveProfileData.asp").arg(s.webHost).toUtf8();
    QElapsedTimer clock;
    clock.start();
    CURLM *multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, HTTPClient::kMaxHostConnections);
    std::vector<CURL *> easies;
    for (int i = 0; i < kMembers; ++i) {
        CURL *easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, profileForm(s, kFirstMemberID + i).constData());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &dropBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, bytes);
        curl_multi_add_handle(multi, easy);
        easies.push_back(easy);
    }
    int running = 1;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (CURL *easy : easies) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return clock.elapsed() / 1000.0;
}

// Runs the event loop as the program's own does, blocking until the next event, until the condition holds
// (checked every few milliseconds) or the time runs out. (QTest's waits sleep between their turns of the
// loop, which would put off every socket event by up to 10 ms.)
bool runUntil(const std::function<bool()> &condition, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return condition();
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct GalleryRun {
    double allShownSeconds = 0;
    double longestStallMs = 0;
    bool complete = false;
};

// The program's own road: the pane in gallery style over the list, a reload, and every picture shown.
GalleryRun galleryFetch(const Service &s) {
    QDir(s.cacheHome.path()).removeRecursively();
    QDir().mkpath(s.cacheHome.path());
    // The program's cache, empty, and its web-service client, as the pane finds them.
    ProfileCache profiles;
    LoginSession session;
    session.setUserName(QStringLiteral("viewer"));
    session.setUserID(kViewerID);
    session.setSessionID(s.sessionID);
    session.setLoginState(LoginSession::Running);
    auto users = std::make_shared<RecordList>();
    for (int i = 0; i < kMembers; ++i)
        users->append({{"userID", kFirstMemberID + i},
                       {"name", QStringLiteral("Member %1").arg(i)},
                       {"state", int('a')},
                       {"stateSort", 2}});
    session.setDirectoryUsers(users);
    UserDefaults::standardUserDefaults().setInteger(CommunityController::GalleryStyle,
                                                    "directoryStyle viewer");
    GalleryRun run;
    {
        ASPScriptsController scripts(
            {.session = session, .http = *HTTPClient::sharedInstance(), .profiles = &profiles});
        CommunityController community({[](qint32, const QString &, QWidget *) {}, [] {}, [] {}});
        community.view()->resize(900, 700);
        community.view()->show();
        community.reset();
        auto *view = community.view()->findChild<QListView *>(QStringLiteral("galleryViewBrowser"));
        auto *gallery = view ? qobject_cast<GalleryDirectoryDataSource *>(view->model()) : nullptr;
        if (!gallery) return run;
        runFor(CommunityController::kFetchDelayMs * 2); // what reset() started is over

        QElapsedTimer clock;
        qint64 lastTick = 0;
        QTimer meter;
        meter.setInterval(1);
        QObject::connect(&meter, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            run.longestStallMs = std::max(run.longestStallMs, (now - lastTick) / 1e6);
            lastTick = now;
        });
        const auto allShown = [&] {
            for (int i = 0; i < kMembers; ++i) {
                const GalleryDirectoryDataItem *item =
                    std::as_const(*gallery).getItemWithUserId(QString::number(kFirstMemberID + i));
                if (!item || item->imageVersion() <= 1) return false;
            }
            return true;
        };
        clock.start();
        meter.start();
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
        run.complete = runUntil(allShown, 120000);
        run.allShownSeconds = clock.elapsed() / 1000.0;
        meter.stop();
        runFor(CommunityController::kFetchDelayMs + 100); // the last redraw
    }
    HTTPClient::dispose();
    return run;
}

void GalleryOfAThousand(benchmark::State &state) {
    Service *s = service();
    if (!s) {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    qint64 bytes = 0;
    bareFetch(*s, &bytes); // the stand-in draws each picture once, on the first request
    double fetch = 0, bare = 0, shown = 0, stall = 0;
    int n = 0;
    for (auto _ : state) {
        const GalleryRun run = galleryFetch(*s);
        if (!run.complete) {
            state.SkipWithError("not every picture showed");
            return;
        }
        bytes = 0;
        const double bareSeconds = bareFetch(*s, &bytes);
        shown += run.allShownSeconds;
        fetch += run.allShownSeconds - CommunityController::kFetchDelayMs / 1000.0;
        bare += bareSeconds;
        stall = std::max(stall, run.longestStallMs);
        ++n;
        state.SetIterationTime(run.allShownSeconds);
    }
    state.counters["all_shown_ms"] = shown / n * 1000;
    state.counters["fetch_ms"] = fetch / n * 1000;
    state.counters["bare_ms"] = bare / n * 1000;
    state.counters["x_bare"] = fetch / bare;
    state.counters["longest_stall_ms"] = stall;
    state.counters["bare_MB"] = double(bytes) / (1024 * 1024);
}

} // namespace

BENCHMARK(GalleryOfAThousand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
