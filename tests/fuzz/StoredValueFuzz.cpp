// Stored values as a damaged or foreign store hands them back: read, written and read again.
// Whatever reads as a value writes an archive that reads back to the same archive.

#include "FuzzSupport.h"

#include "messages/QMHeader.h"
#include "messages/QuickMessage.h"
#include "messages/ValueArchive.h"

#include <QColor>
#include <QDateTime>
#include <QFont>

namespace {
// Values as the message stores keep them: a header record, texts, data, lists and streamed types.
QList<QByteArray> seeds() {
    const QVariantMap header{
        {qmkeys::uuid, QStringLiteral("2F1C0B5E-8A64-4E0E-9C1D-7B7E8F1A2B3C")},
        {qmkeys::userID, 1234},
        {qmkeys::name, QStringLiteral("Zoë")},
        {qmkeys::subject, QStringLiteral("Hello")},
        {qmkeys::date, QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC)},
        {qmkeys::hasText, true},
        {qmkeys::hasImage, false},
        {qmkeys::overallRating, qint64(-7)},
        {qmkeys::version, 601u},
        {qmkeys::textColor, QColor(10, 20, 30)},
        {qmkeys::font, QFont(QStringLiteral("DejaVu Sans"), 12)},
    };
    const QVariant values[] = {
        header,
        QVariantList{header, QStringLiteral("text"), QByteArray("\x00\x01\xff", 3), 2.5, quint64(1) << 40},
        QStringLiteral("Lorem ipsum dolor sit amet"),
        QByteArray(40, 'x'),
    };
    QList<QByteArray> out;
    for (const QVariant &value : values)
        out.append(valuearchive::archive(value));
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv, true); // fonts and colours need the GUI application
    fuzzsupport::writeSeeds(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    valuearchive::KeyCache cache;
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    const QVariant value = valuearchive::unarchive(bytes, &cache);
    // A box reads its headers straight into header records: exactly the archived maps read, and as
    // they read.
    valuearchive::KeyCache headerKeys;
    const std::optional<QMHeader> header = QMHeader::fromArchive(bytes, &headerKeys);
    FUZZ_CHECK(header.has_value() == (value.typeId() == QMetaType::QVariantMap));
    if (header) FUZZ_CHECK(valuearchive::archive(header->toMap()) == valuearchive::archive(value));
    if (!value.isValid()) return 0;
    const QByteArray written = valuearchive::archive(value);
    FUZZ_CHECK(!written.isEmpty());
    const QVariant again = valuearchive::unarchive(written, &cache);
    FUZZ_CHECK(again.isValid() && valuearchive::archive(again) == written);
    return 0;
}
