/*
 * Builds a rich-text document of one or more quick messages for saving, packaging or printing.
 * fromMessages appends each message's picture, header lines, text and audio link, with a fading
 * rule between messages, then marks up URLs and emoticons over the whole text. Audio is decoded
 * from GSM, wrapped as AIFF and kept as clips named like the links that point to them.
 */
#include "messages/windows/QuickMessageDocument.h"

#include "foundation/DateExtensions.h"
#include "foundation/ProposedFileName.h"
#include "media/GSMAudioCodec.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "platform/OpenDocumentWriter.h"
#include "ui/DocumentPrinter.h"
#include "ui/Emoticons.h"
#include "ui/SystemFonts.h"
#include "ui/URLTextViewAdditions.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>
#include <cstring>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("QuickMessageDocument", text);
}

const QString kSeparatorName = QStringLiteral("Separator.tiff");

QColor labelColor() {
    return QColor::fromRgbF(0.15f, 0.30f, 0.70f, 1.0f);
}

QTextCharFormat labelFormat() {
    QTextCharFormat format;
    format.setFont(systemfonts::boldSystemFont());
    format.setForeground(labelColor());
    return format;
}

QTextCharFormat valueFormat() {
    QTextCharFormat format;
    format.setFont(systemfonts::systemFont());
    return format;
}

void appendBigEndian32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendBigEndian16(QByteArray &out, quint16 value) {
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

QuickMessageDocument::QuickMessageDocument()
    : document_(std::make_unique<QTextDocument>()) {
    document_->setDefaultFont(systemfonts::systemFont());
}

QuickMessageDocument::~QuickMessageDocument() = default;

std::unique_ptr<QuickMessageDocument> QuickMessageDocument::fromMessages(const QList<QMRecord> &records,
                                                                         QMManager &box, bool isInbox) {
    std::unique_ptr<QuickMessageDocument> document(new QuickMessageDocument);
    bool first = true;
    for (const QMRecord &record : records) {
        if (!record) continue;
        // The separator goes before every message but the first, so it falls only between
        // messages; null records are skipped without one.
        if (!first) document->appendSeparator();
        first = false;
        document->appendMessage(*record, box, isInbox);
    }
    // Run after all messages are in, so links and emoticons are found across the whole text; links
    // take the label colour.
    urltextviewadditions::detectURLs(document->document_.get(), labelColor());
    emoticons::parseEmoticons(document->document_.get());
    return document;
}

void QuickMessageDocument::appendSeparator() {
    QTextCursor cursor(document_.get());
    cursor.movePosition(QTextCursor::End);
    document_->addResource(QTextDocument::ImageResource, QUrl(kSeparatorName), separatorPicture());
    QTextImageFormat picture;
    picture.setName(kSeparatorName);
    cursor.insertImage(picture);
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
}

void QuickMessageDocument::appendMessage(const QMHeader &record, QMManager &box, bool isInbox) {
    QTextCursor cursor(document_.get());
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat plain;
    const QTextCharFormat label = labelFormat();
    const QTextCharFormat value = valueFormat();
    const QString uuid = record.uuid();

    if (const std::optional<QByteArray> jpeg = box.getImageForMessage(record)) {
        const QImage picture = quickmessage::pictureFromJPEG(*jpeg);
        // A JPEG that does not decode leaves no picture and no blank lines above the header.
        if (!picture.isNull()) {
            const QString name = QStringLiteral("%1.tiff").arg(uuid);
            document_->addResource(QTextDocument::ImageResource, QUrl(name), picture);
            QTextImageFormat format;
            format.setName(name);
            cursor.insertImage(format);
            cursor.insertText(QStringLiteral("\n\n"), plain);
        }
    }
    cursor.insertText(isInbox ? tr("From: ") : tr("To: "), label);
    cursor.insertText(record.name() + QLatin1Char('\n'), value);
    cursor.insertText(tr("Date: "), label);
    cursor.insertText(dateextensions::shortDateTimeString(record.date()) + QLatin1Char('\n'), value);
    cursor.insertText(tr("Subject: "), label);
    cursor.insertText(record.subject() + QStringLiteral("\n\n"), value);
    // A message without stored text still gets its two blank lines.
    cursor.insertText(box.getTextForMessage(record).value_or(QString()) + QStringLiteral("\n\n"), value);
    if (const std::optional<QByteArray> gsm = box.getAudioForMessage(record)) {
        Clip clip{QStringLiteral("%1.aiff").arg(uuid), createAIFFDataFromAudio(*gsm)};
        QTextCharFormat link = value;
        link.setAnchor(true);
        // The link target is the clip's file name, the same name attachments gives the audio file,
        // so the link points at that attachment.
        link.setAnchorHref(clip.fileName);
        link.setForeground(labelColor());
        link.setFontUnderline(true);
        cursor.insertText(clip.fileName, link);
        cursor.insertText(QStringLiteral("\n\n"), plain);
        clips_ << std::move(clip);
    }
    cursor.insertText(QStringLiteral("\n"), plain);
}

QList<OpenDocumentWriter::Attachment> QuickMessageDocument::attachments() const {
    QList<OpenDocumentWriter::Attachment> files;
    for (const Clip &clip : clips_)
        files.append({clip.fileName, QStringLiteral("audio/aiff"), clip.aiff});
    return files;
}

QByteArray QuickMessageDocument::package() const {
    return OpenDocumentWriter::package(*document_, attachments());
}

bool QuickMessageDocument::save(const QString &path, QString *error) const {
    return OpenDocumentWriter::write(*document_, path, error, attachments());
}

bool QuickMessageDocument::print(QPrinter &printer) const {
    return DocumentPrinter::print(*document_, &printer);
}

QByteArray QuickMessageDocument::createAIFFDataFromAudio(const QByteArray &gsm) {
    QByteArray pcm;
    if (std::unique_ptr<GSMAudioCodec> codec = GSMAudioCodec::codec())
        pcm = codec->decodeData(gsm).value_or(QByteArray());
    // An odd trailing byte is dropped so the data is whole 16-bit samples: 1601 decoded bytes
    // become 1600. Without a codec, or when decoding fails, the data is empty and only the header
    // is written.
    pcm.truncate(pcm.size() & ~qsizetype(1));
    const quint32 n = quint32(pcm.size());
    QByteArray aiff;
    // The header is 54 bytes: 12 for FORM, its size and AIFF, 26 for the COMM chunk with its
    // 8-byte head, and 16 for the SSND head, offset and block size.
    aiff.reserve(54 + pcm.size());
    aiff += "FORM";
    // The FORM size counts everything after its own 8 bytes, 54 − 8 + n, so 1600 sample bytes give
    // 1646.
    appendBigEndian32(aiff, n + 46);
    aiff += "AIFF";
    aiff += "COMM";
    // 18 is the sum of the COMM fields that follow: 2 for channels, 4 for frames, 2 for bits and
    // 10 for the rate.
    appendBigEndian32(aiff, 18);
    appendBigEndian16(aiff, 1);                          // channels
    // Mono 16-bit, so each frame is two bytes: 1600 bytes are 800 frames.
    appendBigEndian32(aiff, n / 2);                      // sample frames
    appendBigEndian16(aiff, 16);                         // bits per sample
    aiff += QByteArray::fromHex("400BFA00000000000000"); // 8000 as an 80-bit extended number
    aiff += "SSND";
    appendBigEndian32(aiff, n + 8);
    appendBigEndian32(aiff, 0); // offset
    appendBigEndian32(aiff, 0); // block size
    // The decoder gives samples in this machine's order; AIFF keeps them big-endian.
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        qint16 sample;
        // memcpy reads the two bytes as one native sample without casting a char pointer to
        // qint16.
        std::memcpy(&sample, pcm.constData() + i, sizeof sample);
        appendBigEndian16(aiff, quint16(sample));
    }
    return aiff;
}

QString QuickMessageDocument::proposedFileName(const QStringList &subjects) {
    // Several subjects get a generic name; one or none goes through proposedfilename::from with
    // the first subject, empty when the list is.
    if (subjects.size() > 1) return tr("Quick Messages");
    return proposedfilename::from(subjects.value(0), tr("Quick Message"));
}

QImage QuickMessageDocument::separatorPicture() {
    // A thin rule that fades out towards both ends.
    QImage picture(480, 12, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QLinearGradient rule(0, 0, picture.width(), 0);
    rule.setColorAt(0, QColor(128, 128, 128, 0));
    rule.setColorAt(0.5, QColor(128, 128, 128, 255));
    rule.setColorAt(1, QColor(128, 128, 128, 0));
    // The 2-pixel band at rows 5 and 6 sits centred in the 12-pixel height and is opaque grey only
    // at the horizontal middle.
    painter.fillRect(QRect(0, 5, picture.width(), 2), rule);
    return picture;
}
