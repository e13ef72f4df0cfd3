// The inbox against the bare QDBM work it has to do: adding messages with a 20 KB picture and a
// 2 KB text, walking all headers, and opening the box at session start. Each store benchmark runs
// beside a plain Depot loop that does the same puts, syncs and gets on the same bytes; the reading
// ones also decipher each header with RC4, as the format requires.
//
//   ninja -C build QMManagerBench && build/bench/QMManagerBench
//
// Goal: reading the headers and opening the box each at most 1.5 times its bare-QDBM twin. Adding is
// shown beside its twin too; it also stamps, checks and archives each message.

#include "messages/Database.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <depot.h>
#include <openssl/sha.h>

// The low-level RC4 calls are deprecated in OpenSSL 3 but are what this file format is defined by.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace {

// ORVO_BENCH_MESSAGES sets another count (a loaded machine takes long to fill the box).
const int kMessages = qEnvironmentVariableIsSet("ORVO_BENCH_MESSAGES")
                          ? qEnvironmentVariableIntValue("ORVO_BENCH_MESSAGES")
                          : 10000;
const QString kUser = QStringLiteral("bench");
const QString kBox = QStringLiteral("Inbox");

struct Depot {
    DEPOT *db = nullptr;
    explicit Depot(const QString &path)
        : db(dpopen(QFile::encodeName(path).constData(), DP_OREADER | DP_OWRITER | DP_OCREAT | DP_OLCKNB,
                    -1)) {}
    ~Depot() {
        if (db) dpclose(db);
    }
    void put(const QByteArray &key, const QByteArray &value) {
        dpput(db, key.constData(), int(key.size()), value.constData(), int(value.size()), DP_DOVER);
        dpsync(db);
    }
};

QByteArray picture() {
    QByteArray bytes(20 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QString body() {
    return QString(2048, QLatin1Char('t'));
}

QVariantMap receivedMessage(const QByteArray &jpeg, const QString &text) {
    return {{qmkeys::userID, 123456},
            {qmkeys::name, QStringLiteral("Sender Name")},
            {qmkeys::messageType, 0},
            {qmkeys::subject, QStringLiteral("A subject of some length")},
            {qmkeys::body, text},
            {qmkeys::jpegImage, jpeg},
            {qmkeys::receivedDate, QDateTime::currentDateTime()},
            {qmkeys::version, 601}};
}

// A private data folder for each run, so the box under test always starts from its own files.
struct DataHome {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/qmbench-XXXXXX")};
    DataHome() { qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path())); }
    QString folder() const { return QMManager::quickMessagesFolder(kUser); }
    QString file(const QString &type) const {
        return folder() + QStringLiteral("/Inbox %1 v3.qmdb").arg(type);
    }
};

// One inbox of kMessages messages, made once and shared by the read and open benchmarks.
DataHome &filledInbox() {
    static DataHome home; // removed again at exit
    static const bool filled = [] {
        QMManager box(1, kUser, kBox);
        const QByteArray jpeg = picture();
        const QString text = body();
        for (int i = 0; i < kMessages; ++i) {
            QVariantMap message = receivedMessage(jpeg, text);
            box.addMessage(message, true);
        }
        return true;
    }();
    (void)filled;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.dir.path())); // the add runs may have moved it
    return home;
}

void InboxAdd(benchmark::State &state) {
    const QByteArray jpeg = picture();
    const QString text = body();
    for (auto _ : state) {
        state.PauseTiming();
        DataHome home;
        auto box = std::make_unique<QMManager>(1, kUser, kBox);
        state.ResumeTiming();
        for (int i = 0; i < kMessages; ++i) {
            QVariantMap message = receivedMessage(jpeg, text);
            box->addMessage(message, true);
        }
        state.PauseTiming();
        box.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BareQDBMAdd(benchmark::State &state) {
    // The very bytes the box writes: archived text and picture, enciphered archived header.
    const QByteArray textBytes = Database::archive(body());
    const QByteArray imageBytes = Database::archive(picture());
    QVariantMap header = receivedMessage({}, {});
    header.remove(qmkeys::body);
    header.remove(qmkeys::jpegImage);
    header.insert(qmkeys::uuid, QStringLiteral("00000000-0000-0000-0000-000000000000"));
    for (const QString &flag :
         {qmkeys::hasText, qmkeys::hasImage, qmkeys::hasAudio, qmkeys::hasRead, qmkeys::hasReplied})
        header.insert(flag, flag == qmkeys::hasText || flag == qmkeys::hasImage);
    header.insert(qmkeys::date, QDateTime::currentDateTime());
    const QByteArray headerBytes = Database::cipherRC4(kUser, Database::archive(header));
    QList<QByteArray> keys;
    for (int i = 0; i < kMessages; ++i)
        keys << QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();

    for (auto _ : state) {
        state.PauseTiming();
        DataHome home;
        QDir().mkpath(home.folder());
        auto headers = std::make_unique<Depot>(home.file(QStringLiteral("Headers")));
        auto textFile = std::make_unique<Depot>(home.file(QStringLiteral("Text")));
        auto images = std::make_unique<Depot>(home.file(QStringLiteral("Images")));
        auto audio = std::make_unique<Depot>(home.file(QStringLiteral("Audio")));
        state.ResumeTiming();
        for (const QByteArray &key : keys) {
            textFile->put(key, textBytes);
            images->put(key, imageBytes);
            headers->put(key, headerBytes);
        }
        state.PauseTiming();
        headers.reset();
        textFile.reset();
        images.reset();
        audio.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void InboxReadHeaders(benchmark::State &state) {
    DataHome &home = filledInbox();
    auto headers = Database::open(home.file(QStringLiteral("Headers")));
    headers->setPassword(kUser);
    for (auto _ : state) {
        // As the box reads its list: each header from the deciphered bytes into its shared record.
        QMRecordPool pool;
        QList<QMRecord> records;
        QMManager::readRecords(*headers, pool, records);
        benchmark::DoNotOptimize(records.size());
        state.PauseTiming(); // freeing the list is not part of reading it
        records.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// The headers' cipher as the format defines it: RC4 keyed by the SHA-1 of the password as big-endian
// UTF-16 behind a byte-order mark, every value from a fresh copy of the key schedule.
struct HeaderCipher {
    RC4_KEY schedule{};
    explicit HeaderCipher(const QString &password) {
        QByteArray keyText("\xFE\xFF", 2);
        for (const QChar c : password) {
            keyText.append(char(c.unicode() >> 8));
            keyText.append(char(c.unicode() & 0xFF));
        }
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char *>(keyText.constData()), size_t(keyText.size()), digest);
        RC4_set_key(&schedule, SHA_DIGEST_LENGTH, digest);
    }
    void decipher(char *bytes, int size) const {
        RC4_KEY key = schedule;
        RC4(&key, size_t(size), reinterpret_cast<unsigned char *>(bytes),
            reinterpret_cast<unsigned char *>(bytes));
    }
};

// Every record's value read and, given a cipher, deciphered: the floor of reading a headers file.
qint64 bareWalk(DEPOT *db, const HeaderCipher *cipher = nullptr) {
    qint64 total = 0;
    dpiterinit(db);
    int keySize = 0;
    while (char *key = dpiternext(db, &keySize)) {
        int size = 0;
        if (char *value = dpget(db, key, keySize, 0, -1, &size)) {
            if (cipher && QByteArrayView(key, keySize) != Database::kVersionKey)
                cipher->decipher(value, size);
            total += size + value[0];
            std::free(value);
        }
        std::free(key);
    }
    return total;
}

void BareQDBMReadHeaders(benchmark::State &state) {
    DataHome &home = filledInbox();
    Depot headers(home.file(QStringLiteral("Headers")));
    const HeaderCipher cipher(kUser);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareWalk(headers.db, &cipher));
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void InboxOpen(benchmark::State &state) {
    filledInbox();
    for (auto _ : state) {
        auto box = std::make_unique<QMManager>(1, kUser, kBox);
        benchmark::DoNotOptimize(box->messages().size());
        state.PauseTiming(); // closing is not part of opening
        box.reset();
        state.ResumeTiming();
    }
}

void BareQDBMOpen(benchmark::State &state) {
    DataHome &home = filledInbox();
    for (auto _ : state) {
        const HeaderCipher cipher(kUser);
        auto headers = std::make_unique<Depot>(home.file(QStringLiteral("Headers")));
        auto text = std::make_unique<Depot>(home.file(QStringLiteral("Text")));
        auto images = std::make_unique<Depot>(home.file(QStringLiteral("Images")));
        auto audio = std::make_unique<Depot>(home.file(QStringLiteral("Audio")));
        int size = 0;
        std::free(dpget(headers->db, Database::kVersionKey.constData(), int(Database::kVersionKey.size()), 0,
                        -1, &size));
        benchmark::DoNotOptimize(bareWalk(headers->db, &cipher));
        state.PauseTiming(); // closing is not part of opening
        headers.reset();
        text.reset();
        images.reset();
        audio.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(InboxAdd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareQDBMAdd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(InboxReadHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BareQDBMReadHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(InboxOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BareQDBMOpen)->Unit(benchmark::kMillisecond);
