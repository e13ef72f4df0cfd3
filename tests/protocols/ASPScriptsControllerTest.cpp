/*
 * Tests the controller that posts named scripts to the web service through the shared HTTP client
 * and sends each parsed reply to a per-script handler. A subclass overrides eight handlers to
 * record the request record and reply map it gets, and small recorders capture alerts,
 * login-window cancels and account-assistant outcomes. Each test queues replies on a local web
 * server, which SetUp names in the web-host environment variable. It then sends through
 * sendASPCommand or calls the parser directly, and waits until the client has no live handles
 * before checking what was sent and what each collaborator saw. The login state set on the session
 * beforehand picks how a failed load is reported.
 */
#include "protocols/ASPScriptsController.h"
#include "support/EventWait.h"

#include "platform/HTTPClient.h"
#include "protocols/ASPValues.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/CreateAccountAssistant.h"
#include "protocols/LoginProgress.h"
#include "protocols/ReplyFieldBounds.h"
#include "protocols/ServiceAddresses.h"
#include "session/LoginSession.h"
#include "support/FakeWebServer.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <type_traits>

namespace {
using Reply = FakeWebServer::Reply;

// Records what reached the handlers of the scripts these tests use.
class RecordingController : public ASPScriptsController {
public:
    // Passes the collaborators straight to the base class; recording adds no state besides calls.
    explicit RecordingController(const Collaborators &with)
        : ASPScriptsController(with) {}

    // One handler call: the script it was for, the request record pointer the handler received
    // (null when none was sent), and the reply map.
    struct Call {
        QString script;
        RecordPtr request;
        QVariantMap reply;
    };
    // Appended in the order the handlers run, so tests can check completion order as well as
    // content; tests clear it between cases.
    QList<Call> calls;

protected:
    // Each override only records, so a test sees exactly what the base class's dispatch passed,
    // with none of the handler's own effects.
    void handle_AuthenticateUser(const RecordPtr &r, const QVariantMap &p) override {
        record("authenticateUser", r, p);
    }
    void handle_CreateUser(const RecordPtr &r, const QVariantMap &p) override { record("createUser", r, p); }
    void handle_RetrieveQM(const RecordPtr &r, const QVariantMap &p) override { record("retrieveQM", r, p); }
    void handle_RetrieveProfileData(const RecordPtr &r, const QVariantMap &p) override {
        record("retrieveProfileData", r, p);
    }
    void handle_SendQM(const RecordPtr &r, const QVariantMap &p) override { record("sendQM", r, p); }
    void handle_RetrieveNetDiagnosticInfo(const RecordPtr &r, const QVariantMap &p) override {
        record("retrieveNetDiagnosticInfo", r, p);
    }
    void handle_RetrieveQMList(const RecordPtr &r, const QVariantMap &p) override {
        record("retrieveQMList", r, p);
    }
    void handle_GetUsersByInterest(const RecordPtr &r, const QVariantMap &p) override {
        record("getUsersByInterest", r, p);
    }

private:
    // The script name is stored as the handler's own label, not read from the request, so a wrong
    // dispatch shows up as a wrong name.
    void record(const char *script, const RecordPtr &request, const QVariantMap &reply) {
        calls.append({QString::fromLatin1(script), request, reply});
    }
};

// What one showAlertSheet call carried; window is compared by address against the widget the alert
// should sit on.
struct Alert {
    QWidget *window;
    QString title;
    QString message;
};

class RecordingPresenter : public AlertSheetPresenter {
public:
    QList<Alert> alerts;
    // Keeps every alert in order instead of showing it, so tests can count them and read their
    // titles and messages.
    void showAlertSheet(QWidget *window, const QString &title, const QString &message) override {
        alerts.append({window, title, message});
    }
};

class FakeLoginWindow : public LoginProgress {
public:
    QWidget widget;
    int cancels = 0;
    // Hands out the address of its own widget, so alerts meant for the login window can be matched
    // against &loginWindow.widget.
    QWidget *window() const override { return const_cast<QWidget *>(&widget); }
    // Counts cancels; a failed login is expected to cancel exactly once.
    void cancel() override { ++cancels; }
};

class FakeAssistant : public CreateAccountAssistant {
public:
    QWidget widget;
    QList<bool> completed;
    void showWindow() override {}
    // Same as the login window: its widget's address identifies alerts raised during account
    // creation.
    QWidget *window() const override { return const_cast<QWidget *>(&widget); }
    void incrementStatus(const QString &) override {}
    // Records each outcome; a failed createUser load is expected to append a single false.
    void completeTask(bool success) override { completed.append(success); }
    QVariantList upgradePals() const override { return {}; }
    QVariantList upgradeRefuseList() const override { return {}; }
};

// Wraps the fields in a fresh shared map, so each request gets its own record whose pointer
// identity tests can compare.
RecordPtr record(const QVariantMap &fields = {}) {
    return std::make_shared<QVariantMap>(fields);
}

// Server path of a script, e.g. path("sendQM") gives "/videochat9/sendQM.asp"; replies are queued
// and requests matched by it.
QByteArray path(const char *script) {
    return QByteArray("/videochat9/") + script + ".asp";
}

class ASPScriptsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server must be listening before its host and port are read into the environment.
        ASSERT_TRUE(server.listen());
        // Put into the environment before the controller exists, so every request in the test
        // reaches this local server.
        qputenv("ORVO_WEB_HOST", server.hostAndPort().toUtf8());
        controller = makeController();
    }
    void TearDown() override {
        // Destroyed before the client is disposed, because the controller holds a reference to the
        // shared client's instance.
        controller.reset();
        // Disposing the shared client between tests means the next SetUp gets a new one with no
        // handles left over.
        HTTPClient::dispose();
        qunsetenv("ORVO_WEB_HOST");
    }
    // Also used mid-test to rebuild the controller after one has been destroyed; only the optional
    // collaborators are pointers.
    std::unique_ptr<RecordingController> makeController() {
        return std::make_unique<RecordingController>(
            ASPScriptsController::Collaborators{.session = session,
                                                .http = *HTTPClient::sharedInstance(),
                                                .loginProgress = &loginWindow,
                                                .createAccount = &assistant,
                                                .alerts = &presenter});
    }
    // Until every handle has delivered its outcome and gone.
    static bool settle() {
        // Returns false if handles remain after kEventWaitMs, which the tests turn into a failed
        // assertion instead of checking half-delivered results.
        return QTest::qWaitFor(
            [] { return HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty(); },
            kEventWaitMs);
    }

    // Declared first so it is destroyed last, after everything that could still be talking to it.
    FakeWebServer server;
    LoginSession session;
    RecordingPresenter presenter;
    FakeLoginWindow loginWindow;
    FakeAssistant assistant;
    // Declared last so it is destroyed before the session and the recorders it points at.
    std::unique_ptr<RecordingController> controller;
};

// Parses key-value lines directly, with no HTTP, and checks how each name prefix types its value.
TEST_F(ASPScriptsControllerTest, KeyValueLinesAreTypedByPrefix) {
    // Traces: "a%3Ab" percent-decodes to "a:b"; "a:b" after strOther keeps only "a", since the
    // value stops at the next colon; "+" and "%20" both become spaces; "%E9" is read as a Latin-1
    // byte; "2" is true, while "0", "NO" and "off" are false; "12abc" reads its leading digits as
    // 12 and "abc" gives 0; 99999999999 clamps to the qint32 maximum; the empty lngX value, the
    // unknown xyz prefix, bin lines, a line with no colon and an empty line add nothing; and a
    // repeated key keeps its last value.
    const QList<QByteArrayView> lines{
        "strName:a%3Ab",
        "strOther:a:b",
        "strSpace:x+y%20z",
        "strLatin:caf%E9",
        "blnOff:off",
        "blnTwo:2",
        "blnNo:NO",
        "blnZero:0",
        "intCount:12abc",
        "intNeg:-7",
        "intNone:abc",
        "lngBig:99999999999",
        "lngX:",
        "uidSessionID:A%2DB",
        "dteWhen:03%2F07%2F2008+14%3A05",
        "xyzName:v",
        "binData:abc",
        "noColon",
        "",
        "strDup:first",
        "strDup:second",
    };
    // Only keys present here may appear in the reply, so any field the parser was meant to drop
    // would make the comparison fail.
    const QVariantMap expected{
        {"strName", QStringLiteral("a:b")},
        {"strOther", QStringLiteral("a")},
        {"strSpace", QStringLiteral("x y z")},
        {"strLatin", QString::fromUtf8("caf\xc3\xa9")},
        {"blnOff", false},
        {"blnTwo", true},
        {"blnNo", false},
        {"blnZero", false},
        {"intCount", 12},
        {"intNeg", -7},
        {"intNone", 0},
        {"lngBig", std::numeric_limits<qint32>::max()},
        {"uidSessionID", QStringLiteral("A-B")},
        {"dteWhen", QStringLiteral("03/07/2008 14:05")},
        {"strDup", QStringLiteral("second")},
    };
    const QVariantMap reply = controller->buildDictionaryURL(lines);
    EXPECT_EQ(reply, expected);
    // Pins the stored types, which the map comparison alone does not show for booleans and
    // integers.
    EXPECT_EQ(reply.value("blnTwo").typeId(), QMetaType::Bool);
    EXPECT_EQ(reply.value("intCount").typeId(), QMetaType::Int);
    // lngX was dropped from the map, so this shows a missing integer reads as 0.
    EXPECT_EQ(ASPScriptsController::getIntegerFromResponse(reply, QStringLiteral("lngX")), 0);
    // The date field is kept as text and only parsed when asked: "03/07/2008 14:05" is month
    // first, giving 7 March 2008 at 14:05 UTC.
    EXPECT_EQ(ASPScriptsController::getCalendarDateFromResponse(reply, QStringLiteral("dteWhen")),
              QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC));
    // A field that is not a date, or that is missing, gives no value instead of a default date.
    EXPECT_FALSE(
        ASPScriptsController::getCalendarDateFromResponse(reply, QStringLiteral("strName")).has_value());
    EXPECT_FALSE(
        ASPScriptsController::getCalendarDateFromResponse(reply, QStringLiteral("dteMissing")).has_value());
}

// Feeds whole reply bodies to parseResponse. The first line, "<script>.asp:<type>", must name a
// known script and, when there is a request record, the same script as the record's scriptName.
TEST_F(ASPScriptsControllerTest, ReplyLineChoosesTheHandler) {
    // Declares the multipart type "M" but carries plain content, so the reply is accepted with no
    // fields.
    const QByteArray notMultipart = "retrieveQM.asp:M\r\nContent-Type: text/plain\r\n\r\nhello\r\n";
    // handled is what parseResponse should return; reply is the map the handler should receive
    // when it does.
    const struct {
        const char *name;
        QByteArray data;
        const char *requestScript; // nullptr: no request record
        bool handled;
        QVariantMap reply;
    } cases[] = {
        {"upper-case script, lower-case type",
         "RETRIEVEQM.ASP:u\r\nintReturnCode:3\r\n",
         "retrieveQM",
         true,
         {{"intReturnCode", 3}}},
        {"no request record",
         "retrieveQM.asp:U\r\nintReturnCode:4\r\n",
         nullptr,
         true,
         {{"intReturnCode", 4}}},
        {"other type", "retrieveQM.asp:X\r\nintReturnCode:3\r\n", "retrieveQM", true, {}},
        {"multipart type, plain content", notMultipart, "retrieveQM", true, {}},
        {"no line end", "retrieveQM.asp:U", "retrieveQM", false, {}},
        {"no colon", "retrieveQM.asp\r\nintReturnCode:3\r\n", "retrieveQM", false, {}},
        {"unknown script", "deleteEverything.asp:U\r\nintReturnCode:0\r\n", "retrieveQM", false, {}},
        {"script without .asp", "retrieveQM:U\r\nintReturnCode:0\r\n", "retrieveQM", false, {}},
        {"another script than the request's", "sendQM.asp:U\r\nintReturnCode:0\r\n", "retrieveQM", false, {}},
    };
    // The first four cases reach the retrieveQM handler: the script and type letter match
    // regardless of case, a null request still dispatches, and an unknown type or unusable
    // multipart content yields an empty map.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->calls.clear();
        // A null RecordPtr skips the check of the script name against the request's.
        RecordPtr request = c.requestScript
                                ? record({{aspkeys::scriptName, QString::fromLatin1(c.requestScript)}})
                                : RecordPtr();
        // A false return must come with no handler call: a rejected first line never reaches any
        // handler.
        EXPECT_EQ(controller->parseResponse(request, c.data), c.handled);
        if (!c.handled) {
            EXPECT_TRUE(controller->calls.isEmpty());
            continue;
        }
        ASSERT_EQ(controller->calls.size(), 1);
        EXPECT_EQ(controller->calls[0].script, QStringLiteral("retrieveQM"));
        // Pointer equality: the handler receives the caller's record itself, not a copy.
        EXPECT_EQ(controller->calls[0].request, request);
        EXPECT_EQ(controller->calls[0].reply, c.reply);
    }
}

// Every script in the table must parse a bare "<name>.asp:U" header with a null request; only the
// eight overridden handlers record.
TEST_F(ASPScriptsControllerTest, DispatchTableNamesEveryScriptOnce) {
    const QStringList names = ASPScriptsController::scriptNames();
    // The table has exactly 30 names, and the set size check below shows none appears twice.
    EXPECT_EQ(names.size(), 30);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    const QStringList recorded{"authenticateUser", "createUser",          "retrieveQM",
                               "sendQM",           "retrieveProfileData", "retrieveNetDiagnosticInfo",
                               "retrieveQMList",   "getUsersByInterest"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        controller->calls.clear();
        // With no fields after the header the reply map is empty, so this checks only the
        // dispatch, not any handler's use of fields.
        EXPECT_TRUE(controller->parseResponse(nullptr, name.toUtf8() + ".asp:U\r\n"));
        if (recorded.contains(name)) {
            ASSERT_EQ(controller->calls.size(), 1);
            EXPECT_EQ(controller->calls[0].script, name);
        } else {
            // Scripts not overridden here go to the base class's handlers, which leave calls
            // untouched.
            EXPECT_TRUE(controller->calls.isEmpty());
        }
    }
}

// The form body is built when the command is sent, but the handler later receives the same record,
// including changes made after sending.
TEST_F(ASPScriptsControllerTest, FormRequestCarriesTheRecordAsItStoodWhenSent) {
    server.enqueue(path("authenticateUser"), Reply::keyValue("authenticateUser.asp", {"intReturnCode:0"}));
    // In the Authenticating state an authenticateUser reply counts as part of the login, so any
    // failure would alert; none is expected.
    session.setLoginState(LoginSession::Authenticating);
    const QString digest = aspvalues::passwordDigest(QStringLiteral("secret"));
    RecordPtr request = record({{"strLoginName", QString::fromUtf8("Zo\xc3\xab & Co")},
                                {"strLoginPassword", digest},
                                {"dteCurrentLocalTime", QStringLiteral("03/07/2008 14:05")},
                                {"blnFlag", true},
                                {"lngPort", 2000}});
    // false selects a URL-encoded form rather than multipart.
    controller->sendASPCommand(QStringLiteral("authenticateUser"), request, false);
    // Inserted after sending: it must be absent from the body but visible to the handler.
    request->insert(QStringLiteral("strPasswordClear"), QStringLiteral("secret"));
    ASSERT_TRUE(settle());

    ASSERT_EQ(server.requests().size(), 1);
    const auto &sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, path("authenticateUser"));
    // The user agent carries the application's version, read when the request is made.
    EXPECT_EQ(sent.header("user-agent"),
              "Orvo VideoChat/" + QCoreApplication::applicationVersion().toUtf8() + " (Mac OS X)");
    // The record's fields in key order with the script name added; true is sent as "1", and UTF-8
    // text and "&" come back unchanged after form decoding.
    const QList<QPair<QByteArray, QByteArray>> expected{
        {"_scriptName", "authenticateUser"},         {"blnFlag", "1"},
        {"dteCurrentLocalTime", "03/07/2008 14:05"}, {"lngPort", "2000"},
        {"strLoginName", "Zo\xc3\xab & Co"},         {"strLoginPassword", digest.toLatin1()},
    };
    EXPECT_EQ(sent.formFields(), expected);
    // Only the digest goes on the wire; the clear password added afterwards never does.
    EXPECT_FALSE(sent.body.contains("secret"));

    ASSERT_EQ(controller->calls.size(), 1);
    EXPECT_EQ(controller->calls[0].request, request);
    EXPECT_EQ(controller->calls[0].request->value("strPasswordClear"), QStringLiteral("secret"));
    // A completed request no longer counts as pending.
    EXPECT_TRUE(controller->pendingRequests().empty());
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_TRUE(server.failures().isEmpty());
}

// With true as the last argument the record is sent as multipart, and byte values become file
// parts.
TEST_F(ASPScriptsControllerTest, MultipartRequestSendsBytesAsFileParts) {
    server.enqueue(path("sendQM"), Reply::keyValue("sendQM.asp", {"intReturnCode:0"}));
    // The bytes include CR LF and "--", which must survive inside a part without being read as a
    // boundary.
    const QByteArray picture("\xff\xd8\x00\r\n--jpeg\xff\xd9", 12);
    controller->sendASPCommand(
        QStringLiteral("sendQM"),
        record({{"strMessage", QStringLiteral("hi\r\nthere")}, {"lngUserID", 5}, {"binImage", picture}}),
        true);
    // Waits until the reply has been handled, so the request is on record at the server too.
    ASSERT_TRUE(settle());
    ASSERT_EQ(server.requests().size(), 1);
    const auto parts = server.requests().first().multipartParts();
    ASSERT_TRUE(parts.has_value());
    QMap<QByteArray, FakeWebServer::FormPart> byName;
    for (const auto &part : *parts)
        byName.insert(part.name, part);
    // Every field plus the script name becomes a part, one part per name.
    EXPECT_EQ(byName.keys(), (QList<QByteArray>{"_scriptName", "binImage", "lngUserID", "strMessage"}));
    EXPECT_EQ(byName["binImage"].data, picture);
    // A byte value gets a file name; plain values do not.
    EXPECT_TRUE(byName["binImage"].fileName.has_value());
    EXPECT_EQ(byName["lngUserID"].data, "5");
    EXPECT_FALSE(byName["lngUserID"].fileName.has_value());
    // Text goes into a part as it is, CR LF included, with no encoding.
    EXPECT_EQ(byName["strMessage"].data, "hi\r\nthere");
    EXPECT_EQ(byName["_scriptName"].data, "sendQM");
    ASSERT_EQ(controller->calls.size(), 1);
}

// A multipart reply is typed by part name, and a part is kept only when its content type fits the
// prefix.
TEST_F(ASPScriptsControllerTest, MultipartReplyIsTypedByPartName) {
    const QByteArray picture("\x89PNG\r\n\x1a\n\x00\x01", 10);
    // binAsText is plain text and strAsBytes is octet-stream, so neither type fits and both are
    // dropped, like the unknown xyz prefix; strText keeps "%3A" and CR LF literally, since parts
    // are not percent-decoded.
    server.enqueue(path("retrieveQM"),
                   Reply::multipart("retrieveQM.asp",
                                    {
                                        {"intReturnCode", "text/plain", "0"},
                                        {"strText", "text/plain; charset=utf-8", "Zo\xc3\xab a%3Ab\r\nx"},
                                        {"intCount", "text/plain", "42"},
                                        {"lngID", "text/plain", "-5"},
                                        {"blnOn", "text/plain", "1"},
                                        {"blnOff", "text/plain", "0"},
                                        {"dteSent", "text/plain", "03/07/2008 14:05"},
                                        {"binPicture", "image/png", picture, true},
                                        {"binAsText", "text/plain", "not bytes"},
                                        {"strAsBytes", "application/octet-stream", "not text"},
                                        {"xyzOther", "text/plain", "skipped"},
                                    }));
    controller->sendASPCommand(QStringLiteral("retrieveQM"), record({{"lngQMID", 9}}), false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->calls.size(), 1);
    // binPicture stays raw bytes, and dteSent stays text, as in key-value replies.
    const QVariantMap expected{
        {"intReturnCode", 0},
        {"strText", QString::fromUtf8("Zo\xc3\xab a%3Ab\r\nx")},
        {"intCount", 42},
        {"lngID", -5},
        {"blnOn", true},
        {"blnOff", false},
        {"dteSent", QStringLiteral("03/07/2008 14:05")},
        {"binPicture", picture},
    };
    EXPECT_EQ(controller->calls[0].reply, expected);
}

// A reply's numbered lists are each read to a bound of their own kind: the entries past it are skipped
// unread, as key-value lines or as parts, and every field before and after a list is kept.
TEST_F(ASPScriptsControllerTest, EachListIsReadToItsOwnBoundAndEveryOtherFieldIsKept) {
    using Bounds = ReplyFieldBounds;
    // first is the number of a list's first entry: 1 for most lists, 0 for the diagnostic ports;
    // most is the list's own bound.
    const struct {
        const char *script;
        QList<QByteArray> fields; // a list's fields; "#" stands for the entry's number
        qsizetype first;
        qsizetype most;
    } lists[] = {
        {"authenticateUser",
         {"lngPalUserID#", "strPalDisplayName#", "lngParentPalGroupID#", "blnHideFromPal#"},
         1,
         Bounds::kMostPals},
        {"authenticateUser", {"lngPalGroupID#", "strPalGroupName#"}, 1, Bounds::kMostPalGroups},
        {"authenticateUser",
         {"lngRefuseUserID#", "strRefuseDisplayName#", "dteDateRefused#"},
         1,
         Bounds::kMostRefusals},
        {"authenticateUser", {"strInterest#"}, 1, Bounds::kMostOwnInterests},
        {"retrieveProfileData", {"strInterest#"}, 1, Bounds::kMostMemberInterests},
        {"retrieveQMList", {"lngQMID#"}, 1, Bounds::kMostWaitingMessages},
        {"getUsersByInterest",
         {"lngUserID#", "intUserState#", "strDisplayName#", "strDirectoryComment#", "strLocation#",
          "dteLastLoginDate#"},
         1,
         Bounds::kMostInterestMatches},
        {"retrieveNetDiagnosticInfo", {"intDiagPort#", "strDiagPort#Name"}, 0, Bounds::kMostDiagnosticPorts},
    };
    // Copies first, because replace works in place; e.g. "strDiagPort#Name" with 0 gives
    // "strDiagPort0Name".
    const auto named = [](const QByteArray &field, qsizetype number) {
        return QByteArray(field).replace('#', QByteArray::number(number));
    };
    for (const auto &list : lists) {
        // One past its bound, and the bound's entries with a flood of one of its fields past it.
        const struct {
            const char *name;
            qsizetype entries;
            qsizetype flood;
        } sizes[] = {{"one past", list.most + 1, 0}, {"flooded", list.most, 50000}};
        for (const auto &size : sizes) {
            for (const bool multipart : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << list.script << " " << list.fields.front().constData() << " " << size.name
                             << (multipart ? " in parts" : " in lines"));
                QList<std::pair<QByteArray, QByteArray>> fields{{"intReturnCode", "0"}, {"strBefore", "b"}};
                // Each entry's fields get their entry number as their value.
                for (qsizetype n = list.first; n < list.first + size.entries; ++n)
                    for (const QByteArray &field : list.fields)
                        fields.append({named(field, n), QByteArray::number(n)});
                // The flood continues the numbers past the bound, so every one of these names lies
                // outside what is read.
                for (qsizetype n = 0; n < size.flood; ++n)
                    fields.append({named(list.fields.front(), list.first + list.most + n), QByteArray("1")});
                fields.append({QByteArray("strAfter"), QByteArray("a")});
                // The same fields are built both as lines and as text parts, so both reply forms
                // are held to the same bound.
                QList<QByteArray> lines;
                QList<FakeWebServer::MimePart> parts;
                for (const auto &[name, value] : fields) {
                    lines.append(name + ':' + value);
                    parts.append({name, "text/plain", value});
                }
                // The reply names the script being requested; otherwise it would not be
                // dispatched.
                const QByteArray file = QByteArray(list.script) + ".asp";
                controller->calls.clear();
                server.enqueue(path(list.script),
                               multipart ? Reply::multipart(file, parts) : Reply::keyValue(file, lines));
                controller->sendASPCommand(QString::fromLatin1(list.script), record(), false);
                ASSERT_TRUE(settle());
                ASSERT_EQ(controller->calls.size(), 1);
                const QVariantMap &reply = controller->calls[0].reply;
                // intReturnCode, strBefore and strAfter, plus every field of the first most
                // entries; e.g. a bound of 5 on a two-field list gives 13.
                EXPECT_EQ(reply.size(), 3 + list.most * list.fields.size());
                EXPECT_EQ(reply.value("strBefore"), QStringLiteral("b"));
                EXPECT_EQ(reply.value("strAfter"), QStringLiteral("a"));
                // Entry first+most-1 is the last one kept and first+most the first one skipped.
                for (const QByteArray &field : list.fields) {
                    EXPECT_TRUE(
                        reply.contains(QString::fromLatin1(named(field, list.first + list.most - 1))));
                    EXPECT_FALSE(reply.contains(QString::fromLatin1(named(field, list.first + list.most))));
                }
            }
        }
    }
}

// Fields outside every list are read up to a bound no reply of the service comes near; a reply of more, of
// key-value lines or of parts, is refused as a failed load is: the login fails on the login window, any other
// script's handler sees code 999. A reply past the HTTP client's bytes is refused the same way.
TEST_F(ASPScriptsControllerTest, RepliesOfMoreFieldsOutsideTheirListsThanAnyCarriesAreRefused) {
    // The bound on fields that belong to no list; the cases put one reply at it and others one
    // field past it.
    constexpr qsizetype kMost = ReplyFieldBounds::kMostOtherFields;
    // count is the number of fields in total, intReturnCode included, so lines(kMost) makes
    // exactly kMost lines.
    const auto lines = [](qsizetype count) {
        QList<QByteArray> made{"intReturnCode:0"};
        for (qsizetype i = 1; i < count; ++i)
            made.append("strA" + QByteArray::number(i) + ":x");
        return made;
    };
    const auto parts = [](qsizetype count) {
        QList<FakeWebServer::MimePart> made{{"intReturnCode", "text/plain", "0"}};
        for (qsizetype i = 1; i < count; ++i)
            made.append({"strA" + QByteArray::number(i), "text/plain", "x"});
        return made;
    };
    // A valid header followed by kMaxReplyBytes filler, so the whole body is larger than the
    // client takes.
    const QByteArray tooManyBytes =
        "retrieveQM.asp:U\r\nintReturnCode:0\r\n" + QByteArray(HTTPHandle::kMaxReplyBytes, 'x');
    // Read: the whole reply arrives. Handler999: the handler receives only intReturnCode 999.
    // Login998: the login fails on the login window and no handler runs.
    enum Expect { Read, Handler999, Login998 };
    const struct {
        const char *name;
        int state;
        const char *script;
        Reply reply;
        Expect expect;
    } cases[] = {
        {"the most lines", LoginSession::NoSession, "retrieveQM",
         Reply::keyValue("retrieveQM.asp", lines(kMost)), Read},
        {"the most parts", LoginSession::NoSession, "retrieveQM",
         Reply::multipart("retrieveQM.asp", parts(kMost)), Read},
        {"a line more", LoginSession::NoSession, "retrieveQM",
         Reply::keyValue("retrieveQM.asp", lines(kMost + 1)), Handler999},
        {"a part more", LoginSession::NoSession, "retrieveQM",
         Reply::multipart("retrieveQM.asp", parts(kMost + 1)), Handler999},
        {"a profile's part more", LoginSession::NoSession, "retrieveProfileData",
         Reply::multipart("retrieveProfileData.asp", parts(kMost + 1)), Handler999},
        {"more bytes than the client takes", LoginSession::NoSession, "retrieveQM", Reply::text(tooManyBytes),
         Handler999},
        {"a line more authenticating", LoginSession::Authenticating, "authenticateUser",
         Reply::keyValue("authenticateUser.asp", lines(kMost + 1)), Login998},
        {"a part more authenticating", LoginSession::Authenticating, "authenticateUser",
         Reply::multipart("authenticateUser.asp", parts(kMost + 1)), Login998},
    };
    // Recorders and login state are reset for each case so outcomes cannot carry over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->calls.clear();
        presenter.alerts.clear();
        loginWindow.cancels = 0;
        // The login state, not the script, decides whether a refused reply fails the login or
        // reaches the handler.
        session.setLoginState(c.state);
        server.enqueue(path(c.script), c.reply);
        controller->sendASPCommand(QString::fromLatin1(c.script), record(), false);
        ASSERT_TRUE(settle());
        // Only a refused login cancels the login window, and only once.
        EXPECT_EQ(loginWindow.cancels, c.expect == Login998 ? 1 : 0);
        if (c.expect == Login998) {
            EXPECT_TRUE(controller->calls.isEmpty());
            ASSERT_EQ(presenter.alerts.size(), 1);
            EXPECT_EQ(presenter.alerts[0].window, &loginWindow.widget);
            EXPECT_EQ(presenter.alerts[0].title, QStringLiteral("Login failed"));
            EXPECT_TRUE(presenter.alerts[0].message.contains(QLatin1String("too large")))
                << presenter.alerts[0].message.toStdString();
            continue;
        }
        ASSERT_EQ(controller->calls.size(), 1);
        const QVariantMap &reply = controller->calls[0].reply;
        // At the bound the reply arrives whole, and the last field, strA(kMost-1), is still there.
        if (c.expect == Read) {
            EXPECT_EQ(reply.size(), kMost);
            EXPECT_TRUE(reply.contains(QStringLiteral("strA%1").arg(kMost - 1)));
        } else {
            // A refused reply is replaced entirely; none of the fields read before the bound reach
            // the handler.
            EXPECT_EQ(reply, (QVariantMap{{"intReturnCode", 999}}));
            EXPECT_TRUE(controller->loadFailReason().contains(QLatin1String("too large")))
                << controller->loadFailReason().toStdString();
        }
    }
}

// Two requests to one script are answered by the handler in the order they complete, each paired
// with its own record.
TEST_F(ASPScriptsControllerTest, RequestsOfOneScriptAreAnsweredInCompletionOrder) {
    // The reply echoes the request's strTag; "first" is held back 500 ms so it finishes after
    // "second".
    server.setResponder([](const FakeWebServer::Request &request) {
        QByteArray tag;
        for (const auto &field : request.formFields())
            if (field.first == "strTag") tag = field.second;
        return Reply::keyValue("retrieveQM.asp", {"intReturnCode:0", "strTag:" + tag})
            .delayed(tag == "first" ? 500 : 0);
    });
    const RecordPtr first = record({{"strTag", QStringLiteral("first")}});
    const RecordPtr second = record({{"strTag", QStringLiteral("second")}});
    controller->sendASPCommand(QStringLiteral("retrieveQM"), first, false);
    controller->sendASPCommand(QStringLiteral("retrieveQM"), second, false);
    // Both are pending at once, so the second does not wait behind the first.
    EXPECT_EQ(controller->pendingRequests().size(), 2u);
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->calls.size(), 2);
    // Finishes first, so it is recorded first, with its own reply.
    EXPECT_EQ(controller->calls[0].request, second);
    EXPECT_EQ(controller->calls[0].reply.value("strTag"), QStringLiteral("second"));
    EXPECT_EQ(controller->calls[1].request, first);
    EXPECT_EQ(controller->calls[1].reply.value("strTag"), QStringLiteral("first"));
    EXPECT_TRUE(controller->pendingRequests().empty());
}

// A failed load is reported according to the login state: to the handler as 999, to the account
// assistant, to the login window, or not at all.
TEST_F(ASPScriptsControllerTest, FailedLoadsByLoginState) {
    const QByteArray page = "<html><head><title>500</title></head><body>Server Error</body></html>";
    const QByteArray partial = "retrieveQM.asp:U\r\nintReturnCode:5\r\n";
    // The cut case is named for 26 bytes or more; this keeps the header and return-code line at or
    // above it, while the 10-byte cut stays below.
    ASSERT_GE(partial.size(), 26);
    const QByteArray fullReply = partial + "strText:the rest of the reply\r\n";
    // Handler: the handler runs with handlerReply. Account997: the assistant fails and an alert
    // goes on its window. Login998: the login window cancels and alerts. Nothing: no handler and
    // no alert.
    enum Expect { Handler, Account997, Login998, Nothing };
    const struct {
        const char *name;
        int state;
        const char *script;
        Reply reply;
        Expect expect;
        QVariantMap handlerReply;
        const char *messageStart;
    } cases[] = {
        {"HTML 500 in a session",
         LoginSession::NoSession,
         "retrieveQM",
         Reply::html(500, page),
         Handler,
         {{"intReturnCode", 999}},
         nullptr},
        {"dropped in a session",
         LoginSession::CheckingName,
         "retrieveQM",
         Reply::dropped(),
         Handler,
         {{"intReturnCode", 999}},
         nullptr},
        {"10 bytes in a session",
         LoginSession::NoSession,
         "retrieveQM",
         Reply::text(fullReply).cutAfter(10),
         Handler,
         {{"intReturnCode", 999}},
         nullptr},
        {"a cut reply of 26 bytes or more",
         LoginSession::NoSession,
         "retrieveQM",
         Reply::text(fullReply).cutAfter(partial.size()),
         Handler,
         {{"intReturnCode", 5}},
         nullptr},
        {"completed garbage in a session",
         LoginSession::NoSession,
         "retrieveQM",
         Reply::html(200, page),
         Nothing,
         {},
         nullptr},
        {"completed empty in a session",
         LoginSession::NoSession,
         "retrieveQM",
         Reply::text(""),
         Nothing,
         {},
         nullptr},
        {"HTML 500 creating an account",
         LoginSession::CreatingAccount,
         "createUser",
         Reply::html(500, page),
         Account997,
         {},
         "Unable to create the account, HTTP status 500."},
        {"HTML 500 authenticating",
         LoginSession::Authenticating,
         "authenticateUser",
         Reply::html(500, page),
         Login998,
         {},
         "The server is temporarily unavailable due to system maintenance."},
        {"dropped authenticating",
         LoginSession::Authenticating,
         "authenticateUser",
         Reply::dropped(),
         Login998,
         {},
         "Unable to complete the login process successfully, "},
        {"completed garbage authenticating",
         LoginSession::Authenticating,
         "authenticateUser",
         Reply::html(200, page),
         Login998,
         {},
         "Unable to complete the login process successfully, the server's reply could not be read."},
        {"another script's reply authenticating",
         LoginSession::Authenticating,
         "authenticateUser",
         Reply::keyValue("createUser.asp", {"intReturnCode:0", "lngUserID:5"}),
         Login998,
         {},
         "Unable to complete the login process successfully, "},
    };
    // Each case's record carries its name, so the handler's record can be matched to the case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->calls.clear();
        presenter.alerts.clear();
        assistant.completed.clear();
        loginWindow.cancels = 0;
        // CheckingName is handled like NoSession: a dropped reply still goes to the handler.
        session.setLoginState(c.state);
        server.enqueue(path(c.script), c.reply);
        const RecordPtr request = record({{"strTag", QString::fromLatin1(c.name)}});
        controller->sendASPCommand(QString::fromLatin1(c.script), request, false);
        ASSERT_TRUE(settle());
        // Every outcome, failed or not, leaves nothing pending.
        EXPECT_TRUE(controller->pendingRequests().empty());

        if (c.expect == Handler) {
            ASSERT_EQ(controller->calls.size(), 1);
            EXPECT_EQ(controller->calls[0].request, request);
            EXPECT_EQ(controller->calls[0].reply, c.handlerReply);
        } else {
            EXPECT_TRUE(controller->calls.isEmpty());
        }
        // Only account creation reports to the assistant, and then exactly one false.
        EXPECT_EQ(assistant.completed, c.expect == Account997 ? QList<bool>{false} : QList<bool>{});
        EXPECT_EQ(loginWindow.cancels, c.expect == Login998 ? 1 : 0);
        // Only the account and login failures alert, each on the window of the task that failed;
        // messageStart is a prefix because some messages add a reason after it.
        if (c.expect == Account997 || c.expect == Login998) {
            ASSERT_EQ(presenter.alerts.size(), 1);
            const Alert &alert = presenter.alerts[0];
            EXPECT_EQ(alert.window, c.expect == Account997 ? &assistant.widget : &loginWindow.widget);
            EXPECT_EQ(alert.title, c.expect == Account997 ? QStringLiteral("Account creation failed")
                                                          : QStringLiteral("Login failed"));
            // startsWith rather than equality, since dropped and mismatched replies end with a
            // reason that varies.
            EXPECT_TRUE(alert.message.startsWith(QLatin1String(c.messageStart)))
                << alert.message.toStdString();
        } else {
            EXPECT_TRUE(presenter.alerts.isEmpty());
        }
    }
}

// With no record the request is sent with an empty body, and the handler runs only when a reply is
// read; a failed load just sets the fail reason.
TEST_F(ASPScriptsControllerTest, RequestWithoutRecordReachesItsHandlerOnlyWhenAnswered) {
    server.enqueue(path("retrieveNetDiagnosticInfo"),
                   Reply::keyValue("retrieveNetDiagnosticInfo.asp", {"intReturnCode:0", "strServer:x"}));
    // Replies are queued per path in order, so the second send gets the dropped one.
    server.enqueue(path("retrieveNetDiagnosticInfo"), Reply::dropped());
    // A null record: there is nothing to pass on as 999 with a request, unlike the recorded cases
    // in FailedLoadsByLoginState.
    controller->sendASPCommand(QStringLiteral("retrieveNetDiagnosticInfo"), nullptr, false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->calls.size(), 1);
    EXPECT_EQ(controller->calls[0].request, nullptr);
    EXPECT_EQ(controller->calls[0].reply.value("strServer"), QStringLiteral("x"));
    // Without a record not even the script name field is sent.
    EXPECT_TRUE(server.requests().first().body.isEmpty());

    controller->calls.clear();
    controller->sendASPCommand(QStringLiteral("retrieveNetDiagnosticInfo"), nullptr, false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(controller->calls.isEmpty());
    EXPECT_TRUE(presenter.alerts.isEmpty());
    // The failure is kept for showASPError even though nothing is shown.
    EXPECT_FALSE(controller->loadFailReason().isEmpty());
}

// showASPError turns a return code into an alert on the given window; 999 takes its reason from
// loadFailReason.
TEST_F(ASPScriptsControllerTest, ShowASPErrorUsesTheLastFailureReason) {
    QWidget window;
    // Code 0 shows nothing.
    controller->showASPError(0, &window);
    EXPECT_TRUE(presenter.alerts.isEmpty());

    // The reason contains "%1", to show it is put into the message as text and not substituted
    // again.
    controller->setLoadFailReason(QStringLiteral("HTTP status 503 %1"));
    controller->showASPError(999, &window);
    controller->showASPError(127, &window);
    ASSERT_EQ(presenter.alerts.size(), 2);
    EXPECT_EQ(presenter.alerts[0].window, &window);
    EXPECT_EQ(presenter.alerts[0].message,
              QStringLiteral("Unable to complete the requested operation, HTTP status 503 %1."));
    // Each other code has its own title; 127 is one such case.
    EXPECT_EQ(presenter.alerts[1].title, QStringLiteral("Pal already exists"));

    // Without a presenter the texts are only logged.
    RecordingController({.session = session, .http = *HTTPClient::sharedInstance()})
        .showASPError(101, &window);
    // A controller built without alerts shows nothing on the presenter, so the count stays 2.
    EXPECT_EQ(presenter.alerts.size(), 2);
}

// Destroying the controller while its reply is still delayed must leave the handle to finish or be
// dropped without reaching a handler.
TEST_F(ASPScriptsControllerTest, DisposingWithARequestInFlightDropsItsReply) {
    server.enqueue(path("retrieveQM"), Reply::keyValue("retrieveQM.asp", {"intReturnCode:0"}).delayed(200));
    controller->sendASPCommand(QStringLiteral("retrieveQM"), record(), false);
    // The request must have reached the server before the controller goes, so the reply is really
    // in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    controller.reset();
    // The handle must still go away with no controller to deliver to.
    ASSERT_TRUE(settle());
    // A new controller for the rest of the test and TearDown; it must start with no calls.
    controller = makeController();
    EXPECT_TRUE(controller->calls.isEmpty());
}

// Names that are empty or hold a path, space, query or slash are refused before any request is
// made.
TEST_F(ASPScriptsControllerTest, ScriptNamesThatCannotFormAnAddressAreNotSent) {
    for (const char *name : {"", "../admin", "a b", "x?y=1", "a/b"})
        controller->sendASPCommand(QString::fromLatin1(name), record(), false);
    EXPECT_TRUE(controller->pendingRequests().empty());
    // Lets the event loop run so any request that had been queued would reach the server.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

// sessionRecord starts from the session's ID and user ID under their reply field names.
TEST_F(ASPScriptsControllerTest, SessionRecordBeginsWithTheSessionFields) {
    session.setSessionID(QStringLiteral("{SESSION}"));
    session.setUserID(42);
    const RecordPtr fields = controller->sessionRecord();
    EXPECT_EQ(*fields, (QVariantMap{{"uidSessionID", QStringLiteral("{SESSION}")}, {"lngUserID", 42}}));
}

// The session and the HTTP client are references: a client made without either does not compile.
template <class With>
concept BuiltWithSessionAlone = requires(LoginSession &session) {
    With{.session = session};
};
template <class With>
concept BuiltWithSessionAndHTTP = requires(LoginSession &session, HTTPClient &http) {
    With{.session = session, .http = http};
};
// Collaborators holds references to the session and HTTP client, so it cannot be default-built or
// built with the session alone; the pointer collaborators may be left out, as the controller built
// without alerts above shows.
static_assert(!std::is_default_constructible_v<ASPScriptsController::Collaborators>);
static_assert(!BuiltWithSessionAlone<ASPScriptsController::Collaborators>);
static_assert(BuiltWithSessionAndHTTP<ASPScriptsController::Collaborators>);

// The web-host variable is used only when it is a plain host, optionally with a port, and an IPv6
// address must be in brackets; anything else falls back to the built-in host.
TEST(ServiceAddresses, EnvironmentOverridesOnlyWithPlainHosts) {
    const struct {
        const char *value;
        bool kept;
    } cases[] = {
        {"127.0.0.1:8080", true}, {"web.example.org", true}, {"[::1]:80", true}, {"[::1]", true},
        {"evil.org/x?y", false},  {"host:99999", false},     {"host:", false},   {"a b", false},
        {"user@host", false},     {"-bad", false},           {"::1", false},
    };
    // Unset first so the built-in value is read for comparison.
    qunsetenv("ORVO_WEB_HOST");
    const QString builtIn = ServiceAddresses::webHost();
    EXPECT_FALSE(builtIn.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("ORVO_WEB_HOST", c.value);
        // Rejected cases include a path or query, a port above 65535 or empty, spaces, a user
        // part, a leading hyphen and an unbracketed IPv6 address.
        EXPECT_EQ(ServiceAddresses::webHost(), c.kept ? QString::fromLatin1(c.value) : builtIn);
    }
    qunsetenv("ORVO_WEB_HOST");

    // Defaults while no port variable is set.
    EXPECT_EQ(ServiceAddresses::presencePort(), 2018);
    EXPECT_EQ(ServiceAddresses::conferencePort(), 5061);
    // A non-numeric port is ignored and the default kept; a numeric one replaces it.
    qputenv("ORVO_PRESENCE_PORT", "abc");
    qputenv("ORVO_CONFERENCE_PORT", "15061");
    // A host value with a port is refused, so the presence host is not taken from it.
    qputenv("ORVO_PRESENCE_HOST", "127.0.0.1:2018"); // a port belongs in its own variable
    EXPECT_EQ(ServiceAddresses::presencePort(), 2018);
    EXPECT_EQ(ServiceAddresses::conferencePort(), 15061);
    EXPECT_NE(ServiceAddresses::presenceHost(), QStringLiteral("127.0.0.1:2018"));
    // Cleared so later tests read the defaults again.
    qunsetenv("ORVO_PRESENCE_PORT");
    qunsetenv("ORVO_CONFERENCE_PORT");
    qunsetenv("ORVO_PRESENCE_HOST");
}
} // namespace
