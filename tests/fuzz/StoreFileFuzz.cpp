// A message box whose headers file is the input, as a crash, a full disk or another program may leave
// it: the box opens it (repairing it if it must, reading the records as they lie), lists what it can
// read, and still stores a new message and reads it back.

#include "FuzzSupport.h"

#include "messages/QMManager.h"
#include "messages/QuickMessage.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <depot.h>

namespace {
const QString kName = QStringLiteral("fuzz");
const QString kBox = QStringLiteral("Inbox");

QString headersPath() {
    return QMManager::quickMessagesFolder(kName) + QStringLiteral("/Inbox Headers v3.qmdb");
}

void clearFolder() {
    QDir folder(QMManager::userFolder(kName));
    folder.removeRecursively();
    QDir().mkpath(QMManager::quickMessagesFolder(kName));
}

QVariantMap message(int n, bool withParts) {
    QVariantMap m{{qmkeys::userID, 1000 + n},
                  {qmkeys::name, QStringLiteral("Pal %1").arg(n)},
                  {qmkeys::subject, QStringLiteral("Subject %1").arg(n)},
                  {qmkeys::messageType, quickmessage::Normal}};
    if (withParts) {
        m.insert(qmkeys::body, QStringLiteral("Body of message %1").arg(n));
        m.insert(qmkeys::jpegImage, QByteArray("\xff\xd8\xff\xe0 not a picture"));
    }
    return m;
}

// Headers files as the box writes them, on a small bucket array so the fuzzer's changes land on
// records rather than on empty buckets.
QList<QByteArray> seeds() {
    QList<QByteArray> out;
    for (const int count : {0, 1, 3}) {
        clearFolder();
        if (DEPOT *depot = dpopen(QFile::encodeName(headersPath()).constData(), DP_OWRITER | DP_OCREAT, 7))
            dpclose(depot);
        {
            QMManager box(42, kName, kBox);
            for (int n = 0; n < count; ++n) {
                QVariantMap m = message(n, n % 2 == 0);
                box.addMessage(m, false);
            }
        }
        QFile file(headersPath());
        if (file.open(QIODevice::ReadOnly)) out.append(file.readAll());
    }
    clearFolder();
    // The same file with the damage the repair reads its way around: the bucket count one off, and the
    // value sizes of the version record and of the first message grown past the records after them.
    const QByteArray whole = out.last();
    const auto poked = [&](qsizetype at, qint32 delta) {
        QByteArray bytes = whole;
        qint32 value = 0;
        std::memcpy(&value, bytes.constData() + at, sizeof value);
        value += delta;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    const qsizetype version = whole.indexOf("_qmdbVersion") - 28;
    const qsizetype first = whole.indexOf('-', version + 40) - 8 - 28; // the first uuid key's record
    if (version > 0) {
        out.append(poked(32, -1));
        out.append(poked(version + 12, 0x10000));
        if (first > version) out.append(poked(first + 12, 0x100));
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    fuzzsupport::writeSeeds(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    clearFolder();
    {
        QFile file(headersPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) &&
                   file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    QMManager box(42, kName, kBox);
    const qsizetype listed = box.messages().size();
    for (const QMRecord &header : box.messages())
        box.getTextForMessage(*header);
    QVariantMap fresh = message(7, true);
    const QMRecord stored = box.addMessage(fresh, false);
    FUZZ_CHECK(stored != nullptr);
    FUZZ_CHECK(box.messages().size() == listed + 1 && box.messages().last() == stored);
    FUZZ_CHECK(box.getTextForMessage(fresh) == QStringLiteral("Body of message 7"));
    return 0;
}
