/*
 * Drives the shared HTTP client against a local fake web server. Each test takes a handle from the
 * shared instance for a URL on that server, usually fills it with form fields through post(),
 * starts it with loadInBackground and spins the event loop until one of the handle's three end
 * signals arrives. Watcher turns those signals into one recorded Outcome. The fixture starts the
 * server before each test and disposes of the shared client after it, so no transfer from one test
 * can signal into the next. The cases cover body encoding, failure reasons, the outgoing address,
 * reply order, timeouts, cancelling, disposal and the per-host connection limit.
 */
#include "platform/HTTPClient.h"
#include "support/EventWait.h"

#include "platform/TCPSocket.h"
#include "support/FakeWebServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {
// How one transfer ended, as the handle reported it: which signal fired, the failure text if any,
// and the body bytes and status code read from the handle at that moment.
struct Outcome {
    enum Kind { Finished, Failed, Cancelled } kind;
    QString reason;
    QByteArray data;
    int status = 0;
};

// Collects the single outcome of a handle.
struct Watcher {
    // Stays empty until the first end signal arrives. A later signal would overwrite it, so
    // signalCount is kept as well to catch a second signal.
    std::optional<Outcome> outcome;
    int signalCount = 0;

    // Each connection uses the handle as its context object, so Qt drops the lambdas when the
    // handle is destroyed. Because they capture this, the Watcher must outlive any signal the
    // handle can still send.
    explicit Watcher(HTTPHandle *handle) {
        QObject::connect(handle, &HTTPHandle::didFinishLoading, handle, [this](HTTPHandle *h) {
            ++signalCount;
            outcome = Outcome{Outcome::Finished, {}, h->resourceData(), h->statusCode()};
        });
        QObject::connect(handle, &HTTPHandle::didFailLoading, handle,
                         [this](HTTPHandle *h, const QString &r) {
                             ++signalCount;
                             outcome = Outcome{Outcome::Failed, r, h->resourceData(), h->statusCode()};
                         });
        QObject::connect(handle, &HTTPHandle::didCancelLoading, handle, [this](HTTPHandle *h) {
            ++signalCount;
            outcome = Outcome{Outcome::Cancelled, {}, h->resourceData(), h->statusCode()};
        });
    }
    // Runs the event loop until an outcome is recorded, and returns false if none comes within ms.
    // Callers ASSERT on the result before they dereference outcome.
    bool wait(int ms = kEventWaitMs) {
        return QTest::qWaitFor([this] { return outcome.has_value(); }, ms);
    }
};

class HTTPClientTest : public ::testing::Test {
protected:
    // url() takes its host and port from the server, so the server has to be listening before any
    // test builds a request.
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // Disposing of the shared client after each test drops its pending transfers and handles, so a
    // slow or silent reply can't reach a later test.
    void TearDown() override { HTTPClient::dispose(); }

    QUrl url(const QString &path = QStringLiteral("/videochat9/test.asp")) const {
        return QUrl(QStringLiteral("http://%1%2").arg(server.hostAndPort(), path));
    }
    // Returns nullptr when the client refuses the URL, and callers ASSERT on that first. The
    // multipart flag picks between a form-encoded body and a multipart one.
    HTTPHandle *post(const QVariantMap &fields, bool multipart,
                     const QString &path = QStringLiteral("/videochat9/test.asp")) {
        HTTPHandle *handle = HTTPClient::sharedInstance()->connectionHandle(url(path));
        if (!handle) return nullptr;
        handle->setPostDictionary(fields, multipart);
        // FormBodyIsUtf8FormEncodedWithNumbersAndFlagsAsText checks that this exact string reaches
        // the server in the User-Agent header.
        handle->setUserAgent(QStringLiteral("Orvo VideoChat/9.1.0 (Mac OS X)"));
        return handle;
    }

    FakeWebServer server;
};

// The expected body lists the fields in key order, because QVariantMap keeps its keys sorted.
// Booleans are sent as 1 and 0 and numbers as their decimal text. Text is written as UTF-8 and
// then percent-encoded.
TEST_F(HTTPClientTest, FormBodyIsUtf8FormEncodedWithNumbersAndFlagsAsText) {
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::text("ok"));
    const QVariantMap fields{{"strName", QString::fromUtf8("Zo\xc3\xab & co=1+1")},
                             {"intCount", -42},
                             {"blnYes", true},
                             {"blnNo", false},
                             {"uidSessionID", "A/B?C"}};
    HTTPHandle *handle = post(fields, false);
    ASSERT_TRUE(handle);
    Watcher watcher(handle);
    handle->loadInBackground();
    ASSERT_TRUE(watcher.wait());
    ASSERT_EQ(watcher.outcome->kind, Outcome::Finished);
    EXPECT_EQ(watcher.outcome->data, "ok");
    EXPECT_EQ(watcher.outcome->status, 200);

    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/videochat9/test.asp");
    EXPECT_EQ(request.header("user-agent"), "Orvo VideoChat/9.1.0 (Mac OS X)");
    EXPECT_TRUE(request.header("content-type").startsWith("application/x-www-form-urlencoded"));
    // A space becomes %20 rather than +, and &, =, +, / and ? are all escaped. So "co=1+1" can't
    // split into a new field, and a decoder that reads + as a space still gets the plus sign back.
    EXPECT_EQ(request.body,
              "blnNo=0&blnYes=1&intCount=-42&strName=Zo%C3%AB%20%26%20co%3D1%2B1&uidSessionID=A%2FB%3FC");
    const QList<QPair<QByteArray, QByteArray>> expected{{"blnNo", "0"},
                                                        {"blnYes", "1"},
                                                        {"intCount", "-42"},
                                                        {"strName", "Zo\xc3\xab & co=1+1"},
                                                        {"uidSessionID", "A/B?C"}};
    // formFields() decodes the body on its own, so this checks that every value comes back
    // unchanged, on top of the exact bytes checked above.
    EXPECT_EQ(request.formFields(), expected);
    EXPECT_TRUE(server.failures().isEmpty());
}

TEST_F(HTTPClientTest, MultipartBodyCarriesBytesAndFilesAsFileParts) {
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::text("ok"));
    // The bytes hold a NUL, a CRLF and a "--" run, all of which could be mistaken for a line end
    // or a boundary. The explicit length is needed because the literal starts with a NUL.
    const QByteArray binary("\x00\x01\r\n--\xff tail", 11);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("file bytes\r\n");
    file.close();
    const QVariantMap fields{{"strText", QString::fromUtf8("two\r\nlines \xc3\xa9")},
                             {"lngID", 7},
                             {"blnOn", true},
                             {"binImage", binary},
                             {"binFile", QUrl::fromLocalFile(file.fileName())}};
    HTTPHandle *handle = post(fields, true);
    ASSERT_TRUE(handle);
    Watcher watcher(handle);
    handle->loadInBackground();
    ASSERT_TRUE(watcher.wait());
    ASSERT_EQ(watcher.outcome->kind, Outcome::Finished);

    ASSERT_EQ(server.requests().size(), 1);
    const auto parts = server.requests().first().multipartParts();
    ASSERT_TRUE(parts.has_value()) << server.requests().first().body.toStdString();
    // The parts come back in key order, starting with binFile, and cases is listed in that same
    // order. Both the raw bytes and the local file URL are sent as file parts, while the number
    // and the boolean are sent as plain text.
    ASSERT_EQ(parts->size(), 5);
    const struct {
        const char *name;
        bool isFile;
        QByteArray data;
    } cases[] = {
        {"binFile", true, "file bytes\r\n"},
        {"binImage", true, binary},
        {"blnOn", false, "1"},
        {"lngID", false, "7"},
        {"strText", false, "two\r\nlines \xc3\xa9"},
    };
    // Parts are matched to cases by position, so this loop depends on the key order noted above.
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const auto &part = parts->at(i);
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(part.name, c.name);
        EXPECT_EQ(part.fileName.has_value(), c.isFile);
        EXPECT_EQ(part.data, c.data);
    }
}

// Every case must end as Failed with a non-empty reason. After an HTTP error the reason ends with
// a space and the status code. The bytes received so far stay readable from the handle: the whole
// error page, or the first 30 bytes of a reply that was cut short.
TEST_F(HTTPClientTest, FailuresKeepTheReasonAndTheBytesReceivedSoFar) {
    const QByteArray page = "<html><body>Internal error</body></html>";
    const QByteArray reply = "retrieveQM.asp:U\r\nintReturnCode:0\r\nstrText:hello\r\n";
    const struct {
        const char *name;
        FakeWebServer::Reply reply;
        QByteArray data;
        const char *reasonEnd;
    } cases[] = {
        {"server error", FakeWebServer::Reply::html(500, page), page, " 500"},
        {"unavailable", FakeWebServer::Reply::html(503, page), page, " 503"},
        {"dropped", FakeWebServer::Reply::dropped(), QByteArray(), ""},
        {"cut short", FakeWebServer::Reply::text(reply).cutAfter(30), reply.left(30), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server, and each enqueue answers only the next request to the path.
        server.enqueue("/videochat9/test.asp", c.reply);
        HTTPHandle *handle = post({{"strA", "b"}}, false);
        ASSERT_TRUE(handle);
        Watcher watcher(handle);
        handle->loadInBackground();
        ASSERT_TRUE(watcher.wait());
        ASSERT_EQ(watcher.outcome->kind, Outcome::Failed);
        EXPECT_FALSE(watcher.outcome->reason.isEmpty());
        EXPECT_TRUE(watcher.outcome->reason.endsWith(QLatin1String(c.reasonEnd)))
            << watcher.outcome->reason.toStdString();
        EXPECT_EQ(watcher.outcome->data, c.data);
    }
}

TEST_F(HTTPClientTest, RefusedConnectionFails) {
    // Closing the server frees its port, so connecting to it is refused. The handle must still end
    // as Failed rather than wait forever.
    const quint16 port = server.port();
    server.close();
    HTTPHandle *handle = HTTPClient::sharedInstance()->connectionHandle(
        QUrl(QStringLiteral("http://127.0.0.1:%1/x.asp").arg(port)));
    ASSERT_TRUE(handle);
    Watcher watcher(handle);
    handle->loadInBackground();
    ASSERT_TRUE(watcher.wait());
    EXPECT_EQ(watcher.outcome->kind, Outcome::Failed);
    EXPECT_FALSE(watcher.outcome->reason.isEmpty());
}

// Requests leave from the address the program's other connections leave from, when it has one.
TEST_F(HTTPClientTest, RequestsLeaveFromTheProgramsOwnAddress) {
    // A plain QTcpServer is used here because it shows the peer address of each caller. It answers
    // every connection with a fixed 200 reply and then closes it.
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost));
    QStringList callers;
    QObject::connect(&web, &QTcpServer::newConnection, &web, [&] {
        QTcpSocket *caller = web.nextPendingConnection();
        callers << caller->peerAddress().toString();
        caller->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        caller->disconnectFromHost();
    });
    for (const char *local : {"127.0.0.7", ""}) {
        SCOPED_TRACE(local);
        ASSERT_TRUE(TCPSocket::setLocalBindAddress(QLatin1String(local)));
        HTTPHandle *handle = HTTPClient::sharedInstance()->connectionHandle(
            QUrl(QStringLiteral("http://127.0.0.1:%1/x.asp").arg(web.serverPort())));
        ASSERT_TRUE(handle);
        Watcher watcher(handle);
        handle->loadInBackground();
        ASSERT_TRUE(watcher.wait());
        EXPECT_EQ(watcher.outcome->kind, Outcome::Finished) << watcher.outcome->reason.toStdString();
    }
    EXPECT_EQ(callers, (QStringList{"127.0.0.7", "127.0.0.1"}));
}

// The slow request is sent first, but its reply is held for 400 ms. The fast reply must still
// arrive first, which shows the two requests are in flight at the same time rather than queued.
TEST_F(HTTPClientTest, RepliesArriveInCompletionOrderAndSlowRepliesStillComplete) {
    server.setResponder([](const FakeWebServer::Request &request) {
        const bool slow = request.body.contains("slow");
        return FakeWebServer::Reply::text(slow ? "slow" : "fast").delayed(slow ? 400 : 0);
    });
    QList<QByteArray> order;
    for (const char *which : {"slow", "fast"}) {
        HTTPHandle *handle = post({{"strWhich", which}}, false);
        ASSERT_TRUE(handle);
        QObject::connect(handle, &HTTPHandle::didFinishLoading, handle,
                         [&order](HTTPHandle *h) { order << h->resourceData(); });
        handle->loadInBackground();
    }
    ASSERT_TRUE(QTest::qWaitFor([&order] { return order.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(order, (QList<QByteArray>{"fast", "slow"}));
}

// The server takes the request and never answers. The 10000 ms wait leaves room for the handle's
// own timeout, set through setTimeouts, to end the transfer as Failed.
TEST_F(HTTPClientTest, StalledTransferTimesOut) {
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::silence());
    HTTPHandle *handle = post({}, false);
    ASSERT_TRUE(handle);
    handle->setTimeouts(5, 1);
    Watcher watcher(handle);
    handle->loadInBackground();
    ASSERT_TRUE(watcher.wait(10000));
    EXPECT_EQ(watcher.outcome->kind, Outcome::Failed);
}

// The test first waits until the request has reached the server, so the cancel hits a live
// transfer. It cancels twice to check that the second call adds no signal. The QPointer turns null
// once the handle is deleted, which shows that the handle goes away after it cancels.
TEST_F(HTTPClientTest, CancelGivesOnlyTheCancelSignalAndTheHandleGoesAway) {
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::silence());
    HTTPHandle *handle = post({}, false);
    ASSERT_TRUE(handle);
    QPointer<HTTPHandle> guard(handle);
    Watcher watcher(handle);
    handle->loadInBackground();
    ASSERT_TRUE(server.waitForRequests(1));
    handle->cancelLoadInBackground();
    handle->cancelLoadInBackground();
    ASSERT_TRUE(watcher.wait());
    EXPECT_EQ(watcher.outcome->kind, Outcome::Cancelled);
    EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, kEventWaitMs));
    EXPECT_EQ(watcher.signalCount, 1);
}

TEST_F(HTTPClientTest, DisposeDropsTransfersWithoutSignals) {
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::silence());
    HTTPHandle *handle = post({}, false);
    ASSERT_TRUE(handle);
    bool signalled = false;
    // These connects have no context object, so they last as long as the handle does. signalled
    // stays false only if disposing of the client ends the transfer without a fail or cancel
    // signal. The 50 ms wait lets any queued signal arrive.
    QObject::connect(handle, &HTTPHandle::didFailLoading, [&signalled] { signalled = true; });
    QObject::connect(handle, &HTTPHandle::didCancelLoading, [&signalled] { signalled = true; });
    handle->loadInBackground();
    ASSERT_TRUE(server.waitForRequests(1));
    HTTPClient::dispose();
    QTest::qWait(50);
    EXPECT_FALSE(signalled);
    // A fresh client works after disposal.
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::text("again"));
    HTTPHandle *next = post({}, false);
    ASSERT_TRUE(next);
    Watcher watcher(next);
    next->loadInBackground();
    ASSERT_TRUE(watcher.wait());
    EXPECT_EQ(watcher.outcome->data, "again");
}

// The client is disposed of from inside a slot of its own finish signal. The test passes if
// neither that call nor the 20 ms of event loop after it crashes.
TEST_F(HTTPClientTest, ASlotMayDisposeOfTheClient) {
    server.enqueue("/videochat9/test.asp", FakeWebServer::Reply::text("done"));
    HTTPHandle *handle = post({}, false);
    ASSERT_TRUE(handle);
    bool finished = false;
    QObject::connect(handle, &HTTPHandle::didFinishLoading, [&finished] {
        finished = true;
        HTTPClient::dispose();
    });
    handle->loadInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished; }, kEventWaitMs));
    QTest::qWait(20);
}

// Only http and https URLs get a handle: file, ftp and an empty URL give nullptr. None of these
// handles is loaded, and TearDown disposes of the https one.
TEST_F(HTTPClientTest, OnlyHttpUrlsGetAHandle) {
    HTTPClient *client = HTTPClient::sharedInstance();
    EXPECT_EQ(client->connectionHandle(QUrl(QStringLiteral("file:///etc/passwd"))), nullptr);
    EXPECT_EQ(client->connectionHandle(QUrl(QStringLiteral("ftp://example.org/x"))), nullptr);
    EXPECT_EQ(client->connectionHandle(QUrl()), nullptr);
    EXPECT_NE(client->connectionHandle(QUrl(QStringLiteral("https://example.org/x.asp"))), nullptr);
}

// The missing upload file makes the request fail before anything is sent, so the server records no
// request at all.
TEST_F(HTTPClientTest, UnreadableUploadFileFailsTheRequest) {
    HTTPHandle *handle =
        post({{"binFile", QUrl::fromLocalFile(QStringLiteral("/nonexistent/upload"))}}, true);
    ASSERT_TRUE(handle);
    Watcher watcher(handle);
    handle->loadInBackground();
    ASSERT_TRUE(watcher.wait());
    EXPECT_EQ(watcher.outcome->kind, Outcome::Failed);
    EXPECT_TRUE(server.requests().isEmpty());
}
} // namespace

// Every reply is held for 300 ms, and three times the limit of requests goes out to the one host.
// For a limit of N, 3N requests are sent and N of them should reach the server first. All of them
// must still finish.
TEST_F(HTTPClientTest, ABurstToOneHostKeepsToItsConnectionLimitAndEveryRequestCompletes) {
    server.setResponder(
        [](const FakeWebServer::Request &) { return FakeWebServer::Reply::text("ok").delayed(300); });
    const int burst = int(HTTPClient::kMaxHostConnections) * 3;
    int finished = 0;
    for (int i = 0; i < burst; ++i) {
        HTTPHandle *handle = post({{"intIndex", i}}, false);
        ASSERT_TRUE(handle);
        QObject::connect(handle, &HTTPHandle::didFinishLoading, handle, [&finished] { ++finished; });
        handle->loadInBackground();
    }
    // While the first replies are pending, only as many requests as the limit have reached the server.
    ASSERT_TRUE(server.waitForRequests(int(HTTPClient::kMaxHostConnections)));
    QTest::qWait(100);
    // The count is only checked while no reply has come back yet, because a finished reply frees a
    // connection and lets the next queued request through.
    if (finished == 0) {
        EXPECT_EQ(server.requests().size(), HTTPClient::kMaxHostConnections);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == burst; }, kEventWaitMs)) << finished;
}
