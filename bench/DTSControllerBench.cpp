// Reading pal-state pushes: framing, decoding and applying 10,000 "PSU" messages to a session with
// 500 pals, beside the bare "<ET>" split of the same bytes.

#include "protocols/DTSController.h"
#include "protocols/DTSMessageFramer.h"
#include "session/LoginSession.h"
#include "session/PalGroup.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
constexpr int kMessages = 10000;
constexpr int kPals = 500;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "DTSControllerBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// States cycle through online, away and offline so that pals move between lists.
QByteArray palStateMessages() {
    static const int states[] = {'e', 'f', 'b', 'a', 'i'};
    QByteArray bytes;
    for (int i = 0; i < kMessages; ++i) {
        const int userID = 1000 + i % kPals;
        bytes += "PSU\r\nlID:" + QByteArray::number(userID) + "\r\nsIP:198.51.100." +
                 QByteArray::number(i % 250) + "\r\nsLIP:10.0.0." + QByteArray::number(i % 200) +
                 "\r\nlBP:" + QByteArray::number(2000 + i % 7) +
                 "\r\niST:" + QByteArray::number(states[i % 5]) + "<ET>";
    }
    return bytes;
}

std::unique_ptr<LoginSession> sessionWithPals() {
    auto session = std::make_unique<LoginSession>();
    session->reset();
    session->setUserID(42);
    for (int g = 0; g < 10; ++g)
        session->addPalGroup(PalGroup::groupWithGroupID(10 + g, QStringLiteral("Group %1").arg(g)));
    for (int i = 0; i < kPals; ++i) {
        const PalGroupPtr group = session->palGroups()->at(i % 10);
        session->addPal(PalUser::userWithUserID(1000 + i, group->groupID(), QStringLiteral("Pal %1").arg(i)),
                        group);
    }
    return session;
}

void BM_ParseAndApplyPalStates(benchmark::State &state) {
    ensureApplication();
    const QByteArray bytes = palStateMessages();
    const auto session = sessionWithPals();
    auto *dts = new DTSController(QStringLiteral("127.0.0.1"), 1);
    for (auto _ : state) {
        QByteArray buffer = bytes;
        DTSMessageFramer framer;
        while (auto message = framer.next(buffer)) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            dts->dispatchCommand(decoder.decode(*message));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    DTSController::dispose();
}
BENCHMARK(BM_ParseAndApplyPalStates)->Unit(benchmark::kMillisecond);

void BM_BareSplitOfTheSameBytes(benchmark::State &state) {
    const QByteArray bytes = palStateMessages();
    for (auto _ : state) {
        qsizetype start = 0;
        int count = 0;
        for (qsizetype end = bytes.indexOf("<ET>", start); end >= 0; end = bytes.indexOf("<ET>", start)) {
            QByteArray message = bytes.mid(start, end - start);
            benchmark::DoNotOptimize(message.constData());
            start = end + 4;
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_BareSplitOfTheSameBytes)->Unit(benchmark::kMillisecond);
} // namespace
