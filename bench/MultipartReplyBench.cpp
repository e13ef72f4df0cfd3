// Replies of the web service, read by the web-service client into what the member waits on, beside the
// bare work (bare_ms, bare_peak_MiB): for a multipart reply, the MIME library building the same entity at
// once and each part's content copied out; for key-value lines, each line split into a hash; for a flood, one
// look at every byte of it (counting its line ends).
//
// - ProfileOfManyInterests: a member's profile with 20,000 interests, read into the profile cache (what
//   the profile card shows). Goal: x_bare at most 0.25, as the interests past their bound are never built.
// - LoginOfAThousandPals: a login reply of 1,000 pals with the member's two pictures, read into the
//   session. Every pal and both pictures must come through. Goal: x_bare at most 1.5.
// - LoginWithEachListAtItsBound: a login reply with the most pals, pal groups, refused members and own
//   interests that are read, and the member's two pictures, read into the session: the most a login
//   reply can make the client build. Goal: x_bare at most 0.5 (the MIME library alone takes 1.5 s).
// - ListAtItsBound/<script>: each other reply with its list at its bound (the matches of an interest search,
//   the waiting messages' IDs, the diagnostic ports), key-value lines read by its handler. Goal: x_bare at
//   most 1.5.
// - ListFloodedPastItsBound/<form>: a login reply of nearly the most bytes the HTTP client takes: its pals
//   at their bound, then entries of the pal list past it, as key-value lines or parts, every one skipped
//   unread, and the member's own fields after them kept. Goal: x_bare at most 2 in lines, 4 in parts (each
//   part's headers are read for its name).
// - FloodedKeyValueReply, FloodedMultipartReply: a reply of nearly the most bytes the HTTP client takes,
//   all of the smallest fields outside any list (key-value lines, parts), to a script in a session: refused
//   as too large. Goal: ours_ms at most 200.
// - FewLargeFields/<form>: a message of nearly the most bytes, in a few large fields (its text, its picture).
//   Goal: x_bare at most 3: a value is read to its first 16 MiB.
// - LargeHeaderBlock, LargeContentType: an entity of 62 MiB of header lines, or whose content type holds
//   16 MiB of parameters before its boundary, and 20,000 small parts, read by the multipart reader, beside
//   one of the same bytes and parts whose headers are small and whose first part holds the filler (here
//   bare_ms). Goal: x_bare at most 1.5 for header lines, which are passed over; at most 3 for parameters,
//   each read for its name where the filler as content is only copied. Headers cost what their length does.
//
// Processor time of this thread, the cheapest of five runs; peak_MiB is how far the resident memory rose
// above where it stood while the reply was read once (the MIME library's slices come from malloc, and the
// heap is trimmed before, so that what an earlier run freed does not hide it).
//
//   ninja -C build MultipartReplyBench && build/bench/MultipartReplyBench
// GLib headers name struct fields "signals"; they come before any Qt header defines that word.
#include <gmime/gmime.h>

#include "BenchApplication.h"
#include "ProcStat.h"
#include "ThreadTime.h"

#include "platform/HTTPClient.h"
#include "platform/MultipartParser.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/PresenceConnection.h"
#include "protocols/ReplyFieldBounds.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "standin/ScriptReply.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint32 kMember = 1002;
constexpr int kManyInterests = 20000;
constexpr int kShownInterests = 100;
constexpr int kPals = 1000;

// The peaks below see the MIME library's memory come and go only when GLib takes its slices from malloc,
// which it reads as it loads: the benchmark starts itself again with that set.
const bool kSlicesFromMalloc = [] {
    if (getenv("G_SLICE")) return true;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(cmdline, word, '\0');)
        words.push_back(word);
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    setenv("G_SLICE", "always-malloc", 1);
    execv("/proc/self/exe", argv.data());
    return false; // not started again: the peaks may be low
}();

// How far the resident memory rises above where it stands while the work runs once.
double peakMiB(const std::function<void()> &work) {
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) return -1;
    clearRefs.close();
    const double before = procstat::residentMB(getpid());
    work();
    return procstat::statusMB(getpid(), "VmHWM:") - before;
}

// The MIME library reading the entity after the reply's first line at once, each part's content copied out.
void readBare(const QByteArray &reply) {
    static const bool initialized = (g_mime_init(), true);
    Q_UNUSED(initialized);
    const qsizetype entity = reply.indexOf("\r\n") + 2;
    GMimeStream *stream =
        g_mime_stream_mem_new_with_buffer(reply.constData() + entity, size_t(reply.size() - entity));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeObject *object = g_mime_parser_construct_part(parser, nullptr);
    if (object && GMIME_IS_MULTIPART(object)) {
        auto *multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            GMimeObject *child = g_mime_multipart_get_part(multipart, i);
            if (!GMIME_IS_PART(child)) continue;
            benchmark::DoNotOptimize(g_mime_part_get_filename(GMIME_PART(child)));
            GMimeStream *sink = g_mime_stream_mem_new();
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(child)), sink);
            g_object_unref(sink);
        }
    }
    if (object) g_object_unref(object);
    g_object_unref(parser);
    g_object_unref(stream);
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray profileReply(int interests, const QByteArray &large, const QByteArray &small) {
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("strDisplayName"), "Brian")
        .add(QStringLiteral("strLocation"), "Quay")
        .add(QStringLiteral("strProfileComment"), "Kites and maps.\r\nTea.")
        .add(QStringLiteral("intAge"), qint64(30))
        .add(QStringLiteral("strTextCacheID"), "t1")
        .add(QStringLiteral("strPicCacheID"), "p1");
    for (int i = 1; i <= interests; ++i)
        reply.add(QStringLiteral("strInterest%1").arg(i), QStringLiteral("Interest %1").arg(i));
    reply.addBytes(QStringLiteral("binLargePic"), large, "image/jpeg")
        .addBytes(QStringLiteral("binSmallPic"), small, "image/jpeg");
    return reply.body(QStringLiteral("retrieveProfileData"));
}

RecordPtr profileRequest() {
    return std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("_scriptName"), "retrieveProfileData"},
                                                     {QStringLiteral("lngProfileUserID"), kMember},
                                                     {QStringLiteral("blnLargePic"), true},
                                                     {QStringLiteral("blnSmallPic"), true},
                                                     {QStringLiteral("blnTextData"), true}});
}

// Peaks first, while no run has left freed memory behind, then times; ours must have done its work.
void measure(benchmark::State &state, const std::function<void()> &ours, const std::function<void()> &bare,
             const std::function<bool()> &done, const char *failure) {
    for (auto _ : state) {
        state.counters["peak_MiB"] = peakMiB(ours);
        state.counters["bare_peak_MiB"] = peakMiB(bare);
        const double oursSeconds = cheapestOfFive(ours);
        if (!done()) return state.SkipWithError(failure);
        const double bareSeconds = cheapestOfFive(bare);
        state.counters["ours_ms"] = oursSeconds * 1000;
        state.counters["bare_ms"] = bareSeconds * 1000;
        state.counters["x_bare"] = oursSeconds / bareSeconds;
    }
}

void ProfileOfManyInterests(benchmark::State &state) {
    ensureBenchApplication("MultipartReplyBench");
    const QByteArray reply = profileReply(kManyInterests, randomBytes(20 * 1024), randomBytes(5 * 1024));
    QTemporaryDir folder;
    LoginSession session;
    ProfileCache cache(folder.filePath(QStringLiteral("cache")));
    ASPScriptsController client(
        {.session = session, .http = *HTTPClient::sharedInstance(), .profiles = &cache});
    measure(
        state, [&] { client.parseResponse(profileRequest(), reply); }, [&] { readBare(reply); },
        [&] {
            const auto text = cache.getProfileForUser(kMember);
            return text && text->value(profilekeys::interests).toStringList().size() == kShownInterests;
        },
        "the card would not show the profile's first interests");
}
BENCHMARK(ProfileOfManyInterests)->Iterations(1)->Unit(benchmark::kMillisecond);

// The login goes on to the presence server; that connection is not measured here.
struct NoPresence final : PresenceConnection {
    void connectToServer() override {}
};

// A login reply whose member has the given numbers of pals (each in group 1), groups, refusals and
// interests, and her two pictures.
ScriptReply loginReplyOf(qsizetype pals, qsizetype groups, qsizetype refusals, qsizetype interests,
                         const QByteArray &large, const QByteArray &small) {
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngUserID"), qint64(42))
        .add(QStringLiteral("uidSessionID"), "{00000000-0000-0000-0000-000000000042}")
        .add(QStringLiteral("strLoginName"), "bench")
        .add(QStringLiteral("strDisplayName"), "Bench")
        .add(QStringLiteral("intPalGroupCount"), groups);
    for (qsizetype i = 1; i <= groups; ++i)
        reply.add(QStringLiteral("lngPalGroupID%1").arg(i), i)
            .add(QStringLiteral("strPalGroupName%1").arg(i), QStringLiteral("Group %1").arg(i));
    reply.add(QStringLiteral("intPalCount"), pals);
    for (qsizetype i = 1; i <= pals; ++i) {
        const QString n = QString::number(i);
        reply.add(QStringLiteral("lngPalUserID") + n, 100000 + i)
            .add(QStringLiteral("strPalDisplayName") + n, QStringLiteral("Pal %1").arg(i))
            .add(QStringLiteral("lngParentPalGroupID") + n, qint64(1))
            .add(QStringLiteral("blnHideFromPal") + n, false);
    }
    reply.add(QStringLiteral("lngRefuseCount"), refusals);
    for (qsizetype i = 1; i <= refusals; ++i) {
        const QString n = QString::number(i);
        reply.add(QStringLiteral("lngRefuseUserID") + n, 500000 + i)
            .add(QStringLiteral("strRefuseDisplayName") + n, QStringLiteral("Refused %1").arg(i))
            .add(QStringLiteral("dteDateRefused") + n, "03/07/2008 14:05");
    }
    for (qsizetype i = 1; i <= interests; ++i)
        reply.add(QStringLiteral("strInterest%1").arg(i), QStringLiteral("Interest %1").arg(i));
    if (!large.isEmpty())
        reply.addBytes(QStringLiteral("binLargeProfilePicture"), large, "image/jpeg")
            .addBytes(QStringLiteral("binSmallProfilePicture"), small, "image/jpeg");
    return reply;
}

// A login as the login window starts it, read into a session of its own.
struct Login {
    NoPresence presence;
    LoginSession session;
    ASPScriptsController client{{.session = session, .http = *HTTPClient::sharedInstance()}};
    Login() { PresenceConnection::setSharedInstance(&presence); }
    void read(const QByteArray &reply) {
        session.reset();
        session.setLoginState(LoginSession::Authenticating);
        client.parseResponse(nullptr, reply);
    }
};

void LoginOfAThousandPals(benchmark::State &state) {
    ensureBenchApplication("MultipartReplyBench");
    const QByteArray large = randomBytes(20 * 1024);
    const QByteArray reply =
        loginReplyOf(kPals, 1, 0, 0, large, randomBytes(5 * 1024)).body(QStringLiteral("authenticateUser"));
    Login login;
    measure(
        state, [&] { login.read(reply); }, [&] { readBare(reply); },
        [&] {
            return login.session.pals()->size() == kPals && login.session.profile() &&
                   login.session.profile()->value(QStringLiteral("largeImage")).toByteArray() == large;
        },
        "the login lost pals or the member's pictures");
}
BENCHMARK(LoginOfAThousandPals)->Iterations(1)->Unit(benchmark::kMillisecond);

// The smallest entries, as many as fill nearly the most bytes the HTTP client takes of a reply.
QByteArray floodedReply(bool multipart) {
    QByteArray reply = multipart ? "retrieveQMList.asp:M\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                 : "retrieveQMList.asp:U\r\nintReturnCode:0\r\n";
    reply.reserve(HTTPHandle::kMaxReplyBytes);
    for (qint64 i = 1; reply.size() < HTTPHandle::kMaxReplyBytes - 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        reply += multipart ? "--b\r\nContent-Disposition:;filename=strA" + n + "\r\n\r\nx\r\n"
                           : "strA" + n + ":x\r\n";
    }
    return multipart ? reply + "--b--\r\n" : reply;
}

// Keeps how many fields a reply held, and its return code. The quick-message list's reply is not handled
// (its handler would fetch the messages); the others are, as in the program.
class CountingClient final : public ASPScriptsController {
public:
    using ASPScriptsController::ASPScriptsController;
    qsizetype fields = 0;
    int returnCode = 0;

protected:
    void handle_RetrieveQMList(const RecordPtr &, const QVariantMap &params) override { count(params); }
    void handle_GetUsersByInterest(const RecordPtr &request, const QVariantMap &params) override {
        ASPScriptsController::handle_GetUsersByInterest(request, params);
        count(params);
    }
    void handle_RetrieveNetDiagnosticInfo(const RecordPtr &request, const QVariantMap &params) override {
        ASPScriptsController::handle_RetrieveNetDiagnosticInfo(request, params);
        count(params);
    }

private:
    void count(const QVariantMap &params) {
        fields = params.size();
        returnCode = getIntegerFromResponse(params, QStringLiteral("intReturnCode"));
    }
};

RecordPtr listRequest() {
    return std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("_scriptName"), "retrieveQMList"}});
}

void flooded(benchmark::State &state, bool multipart) {
    ensureBenchApplication("MultipartReplyBench");
    const QByteArray reply = floodedReply(multipart);
    LoginSession session;
    session.setLoginState(LoginSession::Running);
    CountingClient client({.session = session, .http = *HTTPClient::sharedInstance()});
    measure(
        state, [&] { client.parseResponse(listRequest(), reply); },
        [&] { benchmark::DoNotOptimize(QByteArrayView(reply).count("\r\n")); },
        [&] { return client.returnCode == 999; }, "the flooded reply was not refused");
}
void FloodedKeyValueReply(benchmark::State &state) {
    flooded(state, false);
}
void FloodedMultipartReply(benchmark::State &state) {
    flooded(state, true);
}
BENCHMARK(FloodedKeyValueReply)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FloodedMultipartReply)->Iterations(1)->Unit(benchmark::kMillisecond);

// Splits each key-value line after the reply's first into a hash: the least reading of the fields.
void splitBare(const QByteArray &reply) {
    QHash<QByteArray, QByteArray> fields;
    const QByteArrayView rest = QByteArrayView(reply).sliced(reply.indexOf("\r\n") + 2);
    for (qsizetype from = 0; from < rest.size();) {
        const qsizetype end = rest.indexOf("\r\n", from);
        const QByteArrayView line = rest.sliced(from, (end < 0 ? rest.size() : end) - from);
        from = end < 0 ? rest.size() : end + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0) fields.insert(line.first(colon).toByteArray(), line.sliced(colon + 1).toByteArray());
    }
    benchmark::DoNotOptimize(fields.size());
}

void onePass(const QByteArray &reply) {
    benchmark::DoNotOptimize(QByteArrayView(reply).count("\r\n"));
}

void LoginWithEachListAtItsBound(benchmark::State &state) {
    ensureBenchApplication("MultipartReplyBench");
    using Bounds = ReplyFieldBounds;
    const QByteArray large = randomBytes(20 * 1024);
    const QByteArray reply = loginReplyOf(Bounds::kMostPals, Bounds::kMostPalGroups, Bounds::kMostRefusals,
                                          Bounds::kMostOwnInterests, large, randomBytes(5 * 1024))
                                 .body(QStringLiteral("authenticateUser"));
    Login login;
    measure(
        state, [&] { login.read(reply); }, [&] { readBare(reply); },
        [&] {
            const LoginSession &s = login.session;
            return s.pals()->size() == Bounds::kMostPals &&
                   s.refusedUsers()->size() == Bounds::kMostRefusals && s.profile() &&
                   s.profile()->value(QStringLiteral("interests")).toStringList().size() ==
                       Bounds::kMostOwnInterests &&
                   s.profile()->value(QStringLiteral("largeImage")).toByteArray() == large;
        },
        "the login lost entries of its lists or the member's pictures");
    state.counters["reply_MiB"] = double(reply.size()) / (1024 * 1024);
}
BENCHMARK(LoginWithEachListAtItsBound)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each reply with its list at its bound, read by its handler; the handlers take what they need from the
// session the client was made with.
void listAtItsBound(benchmark::State &state, const QString &script, const QList<QByteArray> &fields,
                    qsizetype first, qsizetype most) {
    ensureBenchApplication("MultipartReplyBench");
    ScriptReply built = ScriptReply::code(0);
    for (qsizetype n = first; n < first + most; ++n)
        for (const QByteArray &field : fields)
            built.add(QString::fromLatin1(QByteArray(field).replace('#', QByteArray::number(n))),
                      QStringLiteral("%1").arg(n));
    const QByteArray reply = built.body(script);
    LoginSession session;
    session.setLoginState(LoginSession::Running);
    CountingClient client({.session = session, .http = *HTTPClient::sharedInstance()});
    const auto request = [&] { return std::make_shared<QVariantMap>(QVariantMap{{"_scriptName", script}}); };
    measure(
        state, [&] { client.parseResponse(request(), reply); }, [&] { splitBare(reply); },
        [&] { return client.fields >= most * fields.size(); }, "the list was not read to its bound");
}
BENCHMARK_CAPTURE(listAtItsBound, getUsersByInterest, QStringLiteral("getUsersByInterest"),
                  {"lngUserID#", "intUserState#", "strDisplayName#", "strDirectoryComment#", "strLocation#",
                   "dteLastLoginDate#"},
                  1, ReplyFieldBounds::kMostInterestMatches)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listAtItsBound, retrieveQMList, QStringLiteral("retrieveQMList"), {"lngQMID#"}, 1,
                  ReplyFieldBounds::kMostWaitingMessages)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listAtItsBound, retrieveNetDiagnosticInfo, QStringLiteral("retrieveNetDiagnosticInfo"),
                  {"intDiagPort#", "strDiagPort#Name"}, 0, ReplyFieldBounds::kMostDiagnosticPorts)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A login reply of nearly the most bytes: its pals at their bound, then entries of the pal list past it,
// then the member's own fields.
QByteArray floodedLogin(bool multipart) {
    const QByteArray head =
        loginReplyOf(ReplyFieldBounds::kMostPals, 1, 0, 0, {}, {}).body(QStringLiteral("authenticateUser"));
    QByteArray reply =
        multipart ? "authenticateUser.asp:M\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" : head;
    if (multipart) {
        const QList<QByteArray> lines = head.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                reply += "--b\r\nContent-Disposition:;filename=" + line.first(colon) + "\r\n\r\n" +
                         line.sliced(colon + 1) + "\r\n";
        }
    }
    const QByteArray tail = multipart
                                ? "--b\r\nContent-Disposition:;filename=strLocation\r\n\r\nQuay\r\n--b--\r\n"
                                : "strLocation:Quay\r\n";
    reply.reserve(HTTPHandle::kMaxReplyBytes);
    for (qint64 i = ReplyFieldBounds::kMostPals + 1;
         reply.size() < HTTPHandle::kMaxReplyBytes - 1024 - tail.size(); ++i) {
        const QByteArray n = QByteArray::number(i);
        reply += multipart ? "--b\r\nContent-Disposition:;filename=lngPalUserID" + n + "\r\n\r\n1\r\n"
                           : "lngPalUserID" + n + ":1\r\n";
    }
    return reply + tail;
}

void listFloodedPastItsBound(benchmark::State &state, bool multipart) {
    ensureBenchApplication("MultipartReplyBench");
    const QByteArray reply = floodedLogin(multipart);
    Login login;
    measure(
        state, [&] { login.read(reply); }, [&] { onePass(reply); },
        [&] {
            return login.session.pals()->size() == ReplyFieldBounds::kMostPals && login.session.profile() &&
                   login.session.profile()->value(QStringLiteral("location")) == QStringLiteral("Quay");
        },
        "the login lost its pals or the field after the flood");
    state.counters["reply_MiB"] = double(reply.size()) / (1024 * 1024);
}
BENCHMARK_CAPTURE(listFloodedPastItsBound, keyValue, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listFloodedPastItsBound, multipart, true)->Iterations(1)->Unit(benchmark::kMillisecond);

// A waiting message of nearly the most bytes in a few large fields: its text alone as a key-value line, or
// its text and its picture as parts.
QByteArray largeMessage(bool multipart) {
    constexpr qsizetype kMost = HTTPHandle::kMaxReplyBytes - 4096;
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngFromUserID"), qint64(7))
        .add(QStringLiteral("strFromUserDisplayName"), "Brian")
        .add(QStringLiteral("strSubject"), "Hello");
    if (multipart)
        reply.add(QStringLiteral("strBody"), QString(kMost / 2, QLatin1Char('w')))
            .addBytes(QStringLiteral("binImage"), randomBytes(kMost / 2 - 1024 * 1024), "image/jpeg");
    else
        reply.add(QStringLiteral("strBody"), QString(kMost / 6, QChar(0x00eb))); // form-encoded: 6 bytes each
    return reply.body(QStringLiteral("retrieveQM"));
}

void fewLargeFields(benchmark::State &state, bool multipart) {
    ensureBenchApplication("MultipartReplyBench");
    const QByteArray reply = largeMessage(multipart);
    LoginSession session;
    session.setLoginState(LoginSession::Running);
    ASPScriptsController client({.session = session, .http = *HTTPClient::sharedInstance()});
    const auto request = [] {
        return std::make_shared<QVariantMap>(
            QVariantMap{{QStringLiteral("_scriptName"), "retrieveQM"}, {QStringLiteral("lngQMID"), 9}});
    };
    measure(
        state, [&] { client.parseResponse(request(), reply); }, [&] { onePass(reply); }, [] { return true; },
        "");
    state.counters["reply_MiB"] = double(reply.size()) / (1024 * 1024);
}
BENCHMARK_CAPTURE(fewLargeFields, keyValue, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fewLargeFields, multipart, true)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kSmallParts = 20000;

// An entity whose filler lies in its header block, or the same bytes in its first part's content.
QByteArray entityWithFiller(const QByteArray &typeLine, const QByteArray &filler, bool inHeaders) {
    QByteArray entity = inHeaders ? filler + typeLine + "\r\n" : typeLine + "\r\n--b\r\n\r\n" + filler;
    if (inHeaders) entity += "--b\r\n\r\n";
    for (int i = 1; i < kSmallParts; ++i)
        entity +=
            "\r\n--b\r\nContent-Disposition: form-data; filename=strA" + QByteArray::number(i) + "\r\n\r\nx";
    return entity + "\r\n--b--\r\n";
}

void largeHeaders(benchmark::State &state, const QByteArray &large, const QByteArray &plain) {
    qsizetype parts = 0;
    measure(
        state,
        [&] {
            parts =
                MultipartParser::parse(large, kSmallParts).value_or(QList<MultipartParser::Part>()).size();
        },
        [&] { benchmark::DoNotOptimize(MultipartParser::parse(plain, kSmallParts)); },
        [&] { return parts == kSmallParts; }, "the parts were not all read");
    state.counters["size_ratio"] = double(large.size()) / double(plain.size());
}

void LargeHeaderBlock(benchmark::State &state) {
    QByteArray filler;
    for (qsizetype i = 0; filler.size() < 62 * 1024 * 1024; ++i)
        filler += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(64, 'f') + "\r\n";
    const QByteArray type = "Content-Type: multipart/mixed; boundary=b\r\n";
    largeHeaders(state, entityWithFiller(type, filler, true), entityWithFiller(type, filler, false));
}
BENCHMARK(LargeHeaderBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

void LargeContentType(benchmark::State &state) {
    QByteArray parameters;
    for (qsizetype i = 0; parameters.size() < 16 * 1024 * 1024; ++i)
        parameters += "; p" + QByteArray::number(i) + "=\"" + QByteArray(16, 'v') + "\"";
    const QByteArray type = "Content-Type: multipart/mixed" + parameters + "; boundary=b\r\n";
    largeHeaders(state, entityWithFiller(type, {}, true),
                 entityWithFiller("Content-Type: multipart/mixed; boundary=b\r\n", parameters, false));
}
BENCHMARK(LargeContentType)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
