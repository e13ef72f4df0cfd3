// Logging in with 5,000 pals (5,000 pals in one group, in no order of names, as the stand-in service's
// login reply would hold them): the session's set-up of its pal lists from the pals of the reply, which
// the member waits on, beside the bare work on the same pals: appending them to a list and sorting it
// once. x_bare is ours over that; the goal is 2 at most. Neither side reads the reply: the reading costs
// the same on both and would hide the difference. The whole login's handling, reply read included, is
// printed beside it (login_ms). Processor time of this thread, the cheapest of five runs.
//
//   ninja -C build PalSetupBench && build/bench/PalSetupBench

#include "BenchApplication.h"
#include "ThreadTime.h"

#include "platform/HTTPClient.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/PresenceConnection.h"
#include "session/LoginSession.h"
#include "session/PalSort.h"
#include "standin/ScriptReply.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPals = 5000;
constexpr qint64 kGroupID = 7;

// Names in no order: a hash of the number spreads them over the alphabet.
QString palName(int i) {
    const quint32 mixed = quint32(i) * 2654435761u;
    return QStringLiteral("Pal %1 %2").arg(QChar(u'A' + int(mixed % 26))).arg(mixed % 100000);
}

QByteArray loginReply() {
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngUserID"), qint64(42))
        .add(QStringLiteral("uidSessionID"), "{00000000-0000-0000-0000-000000000042}")
        .add(QStringLiteral("strLoginName"), "bench")
        .add(QStringLiteral("strDisplayName"), "Bench")
        .add(QStringLiteral("intPalGroupCount"), qint64(1))
        .add(QStringLiteral("lngPalGroupID1"), kGroupID)
        .add(QStringLiteral("strPalGroupName1"), "Pals")
        .add(QStringLiteral("intPalCount"), qint64(kPals));
    for (int i = 1; i <= kPals; ++i) {
        const QString n = QString::number(i);
        reply.add(QStringLiteral("lngPalUserID") + n, qint64(100000 + i))
            .add(QStringLiteral("strPalDisplayName") + n, palName(i))
            .add(QStringLiteral("lngParentPalGroupID") + n, kGroupID);
    }
    reply.add(QStringLiteral("lngRefuseCount"), qint64(0));
    return reply.body(QStringLiteral("authenticateUser"));
}

// The login goes on to the presence server; that connection is not measured here.
struct NoPresence final : PresenceConnection {
    void connectToServer() override {}
};

// The pals as the login's handler makes them from the reply.
PalList palsOfTheReply() {
    PalList pals;
    pals.reserve(kPals);
    for (int i = 1; i <= kPals; ++i)
        pals.append(PalUser::userWithUserID(100000 + i, kGroupID, palName(i)));
    return pals;
}

void PalsOfALogin(benchmark::State &state) {
    ensureBenchApplication("PalSetupBench");
    NoPresence presence;
    PresenceConnection::setSharedInstance(&presence);
    const QByteArray body = loginReply();
    const PalList pals = palsOfTheReply();
    for (auto _ : state) {
        LoginSession session;
        const double ours = cheapestOfFive([&] {
            session.reset();
            session.addPalGroup(PalGroup::groupWithGroupID(kGroupID, QStringLiteral("Pals")));
            session.addPals(pals);
        });
        if (session.pals()->size() != kPals || session.palGroups()->first()->pals()->size() != kPals)
            return state.SkipWithError("the session did not take the pals");
        const double bare = cheapestOfFive([&] {
            PalList list;
            for (const PalUserPtr &pal : pals)
                list.append(pal);
            palsort::sort(list);
            benchmark::DoNotOptimize(list.constData());
        });
        ASPScriptsController client({.session = session, .http = *HTTPClient::sharedInstance()});
        const double login = cheapestOfFive([&] {
            session.reset();
            session.setLoginState(LoginSession::Authenticating);
            client.parseResponse(nullptr, body);
        });
        if (session.pals()->size() != kPals) return state.SkipWithError("the login did not take the pals");
        state.counters["ours_ms"] = ours * 1000;
        state.counters["bare_ms"] = bare * 1000;
        state.counters["x_bare"] = ours / bare;
        state.counters["login_ms"] = login * 1000;
    }
}
BENCHMARK(PalsOfALogin)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
