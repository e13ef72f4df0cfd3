// The store optimiser against bare QDBM: compacting both boxes of a member whose 20,000 messages were
// thinned by deletes (three in four gone), beside dpoptimize called on the same eight files. Every run
// starts from a fresh copy of the same thinned files; copying and opening are not timed.
//
//   ninja -C build QMOptimizerBench && build/bench/QMOptimizerBench
//
// Goal: the optimiser at most 1.2 times its bare-QDBM twin (it also reads each file's size before and
// after, under the file's lock, and builds the report texts).

#include "messages/QMManager.h"
#include "messages/QMOptimizer.h"
#include "messages/QuickMessage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <depot.h>

namespace {

// ORVO_BENCH_MESSAGES sets another count (a loaded machine takes long to fill the boxes).
const int kMessages = qEnvironmentVariableIsSet("ORVO_BENCH_MESSAGES")
                          ? qEnvironmentVariableIntValue("ORVO_BENCH_MESSAGES")
                          : 20000;
const QString kUser = QStringLiteral("bench");
const QStringList kBoxes{QStringLiteral("Inbox"), QStringLiteral("Outbox")};
const QStringList kTypes{QStringLiteral("Headers"), QStringLiteral("Text"), QStringLiteral("Images"),
                         QStringLiteral("Audio")};

QByteArray noise(int size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QString fileName(const QString &box, const QString &type) {
    return QStringLiteral("%1 %2 v3.qmdb").arg(box, type);
}

// The thinned boxes, made once: three quarters of the messages in the inbox, a quarter in the outbox,
// each with a 4 KB picture, a 1 KB clip and 1 KB of text; then three in four deleted.
const QString &templateFolder() {
    static QTemporaryDir home(QDir::currentPath() + QStringLiteral("/qmoptbench-XXXXXX"));
    static const QString folder = [] {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QByteArray picture = noise(4096, 1);
        const QByteArray clip = noise(1023, 2);
        const QString text(1024, QLatin1Char('t'));
        for (const QString &name : kBoxes) {
            QMManager box(1, kUser, name);
            const int count = name == kBoxes.first() ? kMessages * 3 / 4 : kMessages / 4;
            QList<QVariantMap> stored;
            for (int i = 0; i < count; ++i) {
                QVariantMap message{{qmkeys::userID, 100 + i},
                                    {qmkeys::name, QStringLiteral("Sender")},
                                    {qmkeys::subject, QStringLiteral("Subject %1").arg(i)},
                                    {qmkeys::body, text},
                                    {qmkeys::jpegImage, picture},
                                    {qmkeys::gsmAudio, clip}};
                box.addMessage(message, false);
                stored << message;
            }
            for (int i = 0; i < count; ++i)
                if (i % 4) box.deleteMessage(stored[i]);
        }
        return QMManager::quickMessagesFolder(kUser);
    }();
    return folder;
}

// A fresh copy of the thinned files in a folder of its own; the boxes' data folder points there.
struct FreshCopy {
    QTemporaryDir home{QDir::currentPath() + QStringLiteral("/qmoptbench-XXXXXX")};
    FreshCopy() {
        const QString from = templateFolder();
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString to = QMManager::quickMessagesFolder(kUser);
        QDir().mkpath(to);
        for (const QString &box : kBoxes)
            for (const QString &type : kTypes)
                QFile::copy(from + QLatin1Char('/') + fileName(box, type),
                            to + QLatin1Char('/') + fileName(box, type));
    }
    QString file(const QString &box, const QString &type) const {
        return QMManager::quickMessagesFolder(kUser) + QLatin1Char('/') + fileName(box, type);
    }
};

void QMOptimizerRun(benchmark::State &state) {
    templateFolder();
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopy copy;
        auto inbox = std::make_shared<QMManager>(1, kUser, kBoxes[0]);
        auto outbox = std::make_shared<QMManager>(1, kUser, kBoxes[1]);
        state.ResumeTiming();
        QString total;
        QMOptimizer::run(inbox, outbox, [&total](const QMOptimizerProgress &p) { total = p.totalText; });
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        inbox.reset();
        outbox.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = kMessages;
}

void BareQDBMOptimize(benchmark::State &state) {
    templateFolder();
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopy copy;
        std::vector<DEPOT *> depots;
        for (const QString &box : kBoxes)
            for (const QString &type : kTypes)
                depots.push_back(dpopen(QFile::encodeName(copy.file(box, type)).constData(),
                                        DP_OREADER | DP_OWRITER | DP_OCREAT | DP_OLCKNB, -1));
        state.ResumeTiming();
        for (DEPOT *db : depots) {
            if (!db) continue;
            benchmark::DoNotOptimize(dpfsiz(db));
            dpoptimize(db, -1);
            benchmark::DoNotOptimize(dpfsiz(db));
        }
        state.PauseTiming();
        for (DEPOT *db : depots)
            if (db) dpclose(db);
        state.ResumeTiming();
    }
    state.counters["messages"] = kMessages;
}

} // namespace

BENCHMARK(QMOptimizerRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareQDBMOptimize)->Unit(benchmark::kMillisecond)->UseRealTime();
