// Multipart replies of the web service, read by the web-service client into what the member waits on,
// beside the bare work: the MIME library building the same entity at once and each part's content copied
// out (bare_ms, bare_peak_MiB):
//
// - ProfileOfManyInterests: a member's profile with 20,000 interests, read into the profile cache (what
//   the profile card shows). Goal: x_bare at most 0.25, as the parts past what a profile could need are
//   never built.
// - LoginOfAThousandPals: a login reply of 1,000 pals with the member's two pictures, read into the
//   session. Every pal and both pictures must come through. Goal: x_bare at most 1.5.
// - FloodedKeyValueReply, FloodedMultipartReply: a reply of nearly the most bytes the HTTP client takes,
//   all of the smallest entries (key-value lines, parts), to a script in a session: refused as too large.
//   Here bare is one look at every byte of it (counting its line ends). Goal: ours_ms at most 200.
// - MostEntriesReply: a reply of the most entries a reply other than a profile may hold, all of the
//   smallest parts, read into its fields; bare is as many fields as key-value lines, the reply form without
//   parts. Goal: ours_ms at most 200.
// - LargeHeadersReply: a reply with 16 MiB of headers and 262,145 empty parts, read by the multipart
//   reader, beside one of the same bytes and parts whose headers are small and whose first part holds the
//   16 MiB (here bare_ms). Goal: x_bare at most 1.5: an entity's headers are read once, however many parts.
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
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "standin/ScriptReply.h"

#include <QCoreApplication>
#include <QFile>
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

QByteArray loginReply(const QByteArray &large, const QByteArray &small) {
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngUserID"), qint64(42))
        .add(QStringLiteral("uidSessionID"), "{00000000-0000-0000-0000-000000000042}")
        .add(QStringLiteral("strLoginName"), "bench")
        .add(QStringLiteral("strDisplayName"), "Bench")
        .add(QStringLiteral("intPalGroupCount"), qint64(1))
        .add(QStringLiteral("lngPalGroupID1"), qint64(7))
        .add(QStringLiteral("strPalGroupName1"), "Pals")
        .add(QStringLiteral("intPalCount"), qint64(kPals));
    for (int i = 1; i <= kPals; ++i) {
        const QString n = QString::number(i);
        reply.add(QStringLiteral("lngPalUserID") + n, qint64(100000 + i))
            .add(QStringLiteral("strPalDisplayName") + n, QStringLiteral("Pal %1").arg(i))
            .add(QStringLiteral("lngParentPalGroupID") + n, qint64(7))
            .add(QStringLiteral("blnHideFromPal") + n, false);
    }
    reply.add(QStringLiteral("lngRefuseCount"), qint64(0))
        .addBytes(QStringLiteral("binLargeProfilePicture"), large, "image/jpeg")
        .addBytes(QStringLiteral("binSmallProfilePicture"), small, "image/jpeg");
    return reply.body(QStringLiteral("authenticateUser"));
}

void LoginOfAThousandPals(benchmark::State &state) {
    ensureBenchApplication("MultipartReplyBench");
    NoPresence presence;
    PresenceConnection::setSharedInstance(&presence);
    const QByteArray large = randomBytes(20 * 1024);
    const QByteArray reply = loginReply(large, randomBytes(5 * 1024));
    LoginSession session;
    ASPScriptsController client({.session = session, .http = *HTTPClient::sharedInstance()});
    const auto logIn = [&] {
        session.reset();
        session.setLoginState(LoginSession::Authenticating);
        client.parseResponse(nullptr, reply);
    };
    measure(
        state, logIn, [&] { readBare(reply); },
        [&] {
            return session.pals()->size() == kPals && session.profile() &&
                   session.profile()->value(QStringLiteral("largeImage")).toByteArray() == large;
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

// The most entries a reply other than a profile holds, each of the smallest parts.
QByteArray mostEntriesReply() {
    QByteArray reply = "retrieveQMList.asp:M\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (qint64 i = 1; i <= ASPScriptsController::kMostReplyEntries; ++i)
        reply += "--b\r\nContent-Disposition:;filename=strA" + QByteArray::number(i) + "\r\n\r\nx\r\n";
    return reply + "--b--\r\n";
}

// As many key-value lines as a reply of fields.
QByteArray keyValueReply(qsizetype fields) {
    QByteArray reply = "retrieveQMList.asp:U\r\n";
    for (qsizetype i = 1; i <= fields; ++i)
        reply += "strA" + QByteArray::number(i) + ":x\r\n";
    return reply;
}

// Keeps how many fields the quick-message list's reply held, and its return code, and does nothing else.
class CountingClient final : public ASPScriptsController {
public:
    using ASPScriptsController::ASPScriptsController;
    qsizetype fields = 0;
    int returnCode = 0;

protected:
    void handle_RetrieveQMList(const RecordPtr &, const QVariantMap &params) override {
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

void MostEntriesReply(benchmark::State &state) {
    ensureBenchApplication("MultipartReplyBench");
    const QByteArray most = mostEntriesReply();
    const QByteArray keyValue = keyValueReply(ASPScriptsController::kMostReplyEntries);
    LoginSession session;
    session.setLoginState(LoginSession::Running);
    CountingClient client({.session = session, .http = *HTTPClient::sharedInstance()});
    measure(
        state, [&] { client.parseResponse(listRequest(), most); },
        [&] { client.parseResponse(listRequest(), keyValue); },
        [&] { return client.fields == ASPScriptsController::kMostReplyEntries; },
        "the reply was not read whole");
}
BENCHMARK(MostEntriesReply)->Iterations(1)->Unit(benchmark::kMillisecond);

// 16 MiB of headers, or the same bytes as the first part's content, and 262,145 empty parts after.
QByteArray largeHeadersEntity(bool inHeaders) {
    constexpr qsizetype kFiller = 16 * 1024 * 1024;
    constexpr int kEmptyParts = 262145;
    QByteArray entity = "Content-Type: multipart/mixed; boundary=b\r\n";
    if (inHeaders)
        for (qsizetype i = 0; entity.size() < kFiller; ++i)
            entity += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(64, 'f') + "\r\n";
    entity += "\r\n";
    if (!inHeaders) {
        entity += "--b\r\nContent-Type: application/octet-stream\r\n\r\n";
        for (qsizetype i = 0; entity.size() < kFiller; ++i)
            entity += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(64, 'f') + "\r\n";
        entity += "\r\n";
    }
    for (int i = inHeaders ? 0 : 1; i < kEmptyParts; ++i)
        entity += "--b\r\n\r\n\r\n";
    return entity + "--b--\r\n";
}

void LargeHeadersReply(benchmark::State &state) {
    const QByteArray large = largeHeadersEntity(true);
    const QByteArray plain = largeHeadersEntity(false);
    constexpr qsizetype kAll = 262146;
    qsizetype parts = 0;
    measure(
        state,
        [&] { parts = MultipartParser::parse(large, kAll).value_or(QList<MultipartParser::Part>()).size(); },
        [&] { benchmark::DoNotOptimize(MultipartParser::parse(plain, kAll)); },
        [&] { return parts == 262145; }, "the parts were not all read");
    state.counters["size_ratio"] = double(large.size()) / double(plain.size());
}
BENCHMARK(LargeHeadersReply)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
