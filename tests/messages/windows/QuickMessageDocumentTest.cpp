/*
 * Checks how selected messages become one rich-text document and how that document is saved,
 * turned into sound files and printed. A GSM clip becomes an AIFF whose header and samples are
 * compared with what sox reads, including clips that do not decode or that have a damaged frame.
 * Each message becomes a block with its picture, header lines, linked and emoticon-pictured text
 * and clip name, with a separator picture only between blocks. Saving writes an OpenDocument
 * package that odt2txt and Python's zipfile read, storing each distinct picture once; printing
 * goes to a PDF read back with pdftotext.
 */
#include "messages/windows/QuickMessageDocument.h"

#include "media/GSMAudioCodec.h"
#include "media/SoxDecoding.h"
#include "media/ToneAnalysis.h"
#include "support/MessageBoxesFixture.h"

#include "platform/ZipPackage.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QXmlStreamReader>
#include <QtEndian>

namespace {

// Runs an outside tool for up to 60 seconds and returns its standard output; a tool that does not
// finish yields a note naming it, so the text checks fail and print that note.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A clip of this many 20 ms frames of a 440 Hz tone.
QByteArray clip(int frames) {
    // Each frame takes kFrameSamples samples at 8000 Hz; the byte count is twice the sample count
    // because the samples are 16-bit.
    const auto samples = tone::sine(440.0, 8000, frames * GSMAudioCodec::kFrameSamples);
    return GSMAudioCodec::codec()->encodeData(
        QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2)));
}

// The names of the pictures in the document, in order.
QStringList pictureNames(const QTextDocument &document) {
    // Walks every fragment of every block in order, so a picture used twice is listed twice.
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

class MessageDocument : public MessageBoxesFixture {
protected:
    // A received message with a picture and a 10-frame clip.
    QMRecord withPictureAndClip(const QString &subject) {
        // The body holds an address and an emoticon, so the link and emoticon conversions both
        // have something to act on.
        QVariantMap message{
            {qmkeys::userID, 100},           {qmkeys::name, QStringLiteral("Brian")},
            {qmkeys::subject, subject},      {qmkeys::body, QStringLiteral("See http://example.org/x :)")},
            {qmkeys::date, session->date()}, {qmkeys::jpegImage, quickmessage::jpegImage(redPicture())},
            {qmkeys::gsmAudio, clip(10)}};
        return inbox().addMessage(message, false);
    }
    QTemporaryDir folder;
};

TEST_F(MessageDocument, ATenFrameClipBecomesTheAIFFThatSoxReads) {
    const QByteArray gsm = clip(10);
    // Ten GSM frames of 33 bytes each.
    ASSERT_EQ(gsm.size(), 330);
    const QByteArray aiff = QuickMessageDocument::createAIFFDataFromAudio(gsm);
    // A 54-byte header plus 1600 two-byte samples: 54 + 3200 = 3254.
    ASSERT_EQ(aiff.size(), 3254);
    EXPECT_EQ(aiff.left(4), "FORM");
    // The FORM size counts everything after its first 8 bytes: 3254 - 8 = 3246.
    EXPECT_EQ(qFromBigEndian<quint32>(aiff.constData() + 4), 3246u);
    EXPECT_EQ(aiff.mid(8, 8), "AIFFCOMM");
    // The COMM chunk's frame count: 10 frames of 160 samples.
    EXPECT_EQ(qFromBigEndian<quint32>(aiff.constData() + 22), 1600u);
    EXPECT_EQ(aiff.mid(28, 10), QByteArray::fromHex("400BFA00000000000000"));
    EXPECT_EQ(aiff.mid(38, 4), "SSND");
    // The SSND size is the 3200 sample bytes plus its 8 bytes of offset and block-size fields.
    EXPECT_EQ(qFromBigEndian<quint32>(aiff.constData() + 42), 3208u);

    const QString path = folder.filePath(QStringLiteral("clip.aiff"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aiff);
    file.close();
    // soxi must report the same rate, channel count and length, so sox understands the header.
    const QString info = run(QStringLiteral("soxi"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Sample Rate\\s*:\\s*8000"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Channels\\s*:\\s*1"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("1600 samples"))) << info.toStdString();

    // The samples sox itself decodes from the GSM data are the reference the AIFF's samples must
    // match.
    const auto expected = decodeWithSox(gsm);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 1600u);
    for (size_t i = 0; i < expected->size(); ++i) {
        // Samples start at byte 54 and are stored big-endian.
        const auto sample = qint16(qFromBigEndian<quint16>(aiff.constData() + 54 + 2 * i));
        ASSERT_EQ(sample, (*expected)[i]) << "sample " << i;
    }
}

TEST_F(MessageDocument, AClipThatDoesNotDecodeGivesAnAIFFWithoutSamples) {
    // Twenty bytes that are not GSM frames decode to nothing, leaving only the header.
    const QByteArray aiff = QuickMessageDocument::createAIFFDataFromAudio(QByteArray(20, 'x'));
    // A 54-byte header, a FORM size of 54 - 8 = 46 and a frame count of 0.
    ASSERT_EQ(aiff.size(), 54);
    EXPECT_EQ(qFromBigEndian<quint32>(aiff.constData() + 4), 46u);
    EXPECT_EQ(qFromBigEndian<quint32>(aiff.constData() + 22), 0u);
}

// One damaged frame in a three-second clip costs 20 ms of its sound, not the clip.
TEST_F(MessageDocument, AClipWithADamagedFrameKeepsTheRestOfItsSound) {
    QByteArray gsm = clip(150);
    // Frame 75 of 150 starts at byte 33 × 75; zeroing its first byte spoils that frame alone.
    gsm[33 * 75] = '\0'; // the frame's mark gone
    const QByteArray aiff = QuickMessageDocument::createAIFFDataFromAudio(gsm);
    // All 150 frames still give 320 bytes each, 24000 samples in all.
    ASSERT_EQ(aiff.size(), 54 + 150 * 320);
    EXPECT_EQ(qFromBigEndian<quint32>(aiff.constData() + 22), 24000u);
    // The spoiled frame comes out as 320 bytes of silence in its own place.
    EXPECT_EQ(aiff.mid(54 + 75 * 320, 320), QByteArray(320, '\0'));
    std::vector<int16_t> lastSecond;
    // Frames 100 to 149, the last 8000 samples, are read back to show the tone after the damage is
    // intact.
    for (qsizetype at = 54 + 100 * 320; at < aiff.size(); at += 2)
        lastSecond.push_back(qint16(qFromBigEndian<quint16>(aiff.constData() + at)));
    // The 440 Hz tone must be more than twenty times stronger than a 1000 Hz reference, and loud
    // as well.
    EXPECT_GT(tone::power(lastSecond, 440.0, 8000), 20 * tone::power(lastSecond, 1000.0, 8000));
    EXPECT_GT(tone::rms(lastSecond), 1000);
}

TEST_F(MessageDocument, BlocksCarryTheirPartsAndSeparatorsStandOnlyBetweenThem) {
    const QMRecord first = withPictureAndClip(QStringLiteral("Hello"));
    const QMRecord second = receive(101, QStringLiteral("Carol"), QStringLiteral("Plain"));
    // The blocks follow the order of the given list: Brian's message first, Carol's last.
    const auto document = QuickMessageDocument::fromMessages({first, second}, inbox(), true);
    const QString text = document->document().toPlainText();
    const QString uuid = first->uuid();
    QStringList pictures = pictureNames(document->document());
    // The emoticon in the first text became a picture.
    EXPECT_EQ(
        pictures.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("emoticon:")); }),
        1);
    // Of the rest, the first message's picture is named after its uuid, and one separator stands
    // between the two blocks, with none after the last.
    EXPECT_EQ(pictures, (QStringList{uuid + QStringLiteral(".tiff"), QStringLiteral("Separator.tiff")}));
    // The first block starts with its picture, the second (without one) with its From line.
    EXPECT_TRUE(
        text.startsWith(QChar::ObjectReplacementCharacter + QStringLiteral("\n\nFrom: Brian\nDate: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nSubject: Hello\n\nSee http://example.org/x")));
    // The first block ends with its clip's file name, and the separator picture opens the second
    // block.
    EXPECT_TRUE(text.contains(uuid + QStringLiteral(".aiff\n\n\n") + QChar::ObjectReplacementCharacter +
                              QStringLiteral("\nFrom: Carol\n")))
        << text.toStdString();
    // The last block ends in its body and blank lines, with no separator after it.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Subject: Plain\n\nPlain body\n\n\n"))) << text.toStdString();
    // Only the first message has a clip.
    ASSERT_EQ(document->clips().size(), 1);
    EXPECT_EQ(document->clips().first().fileName, uuid + QStringLiteral(".aiff"));
    // The address became a link.
    EXPECT_TRUE(document->document().toHtml().contains(QStringLiteral("href=\"http://example.org/x\"")));
}

TEST_F(MessageDocument, AnOutboxBlockNamesTheRecipient) {
    QVariantMap message{{qmkeys::userID, 100},
                        {qmkeys::name, QStringLiteral("Brian")},
                        {qmkeys::subject, QStringLiteral("Sent")},
                        {qmkeys::date, session->date()}};
    const QMRecord sent = outbox().addMessage(message, false);
    const auto document = QuickMessageDocument::fromMessages({sent}, outbox(), false);
    // The outbox block opens with a To: line in place of From:, and with no picture before it,
    // since the message has none.
    EXPECT_TRUE(document->document().toPlainText().startsWith(QStringLiteral("To: Brian\nDate: ")));
}

TEST_F(MessageDocument, ProposedFileNames) {
    // One subject gives its own name, several give the plural default, and an empty subject gives
    // the singular one. Slashes and NUL become dashes and leading dots are dropped, so a subject
    // starting with parent-folder steps keeps the inner dots and begins with a dash, and a subject
    // of only dots falls back to the default.
    const struct {
        QStringList subjects;
        const char *name;
    } cases[] = {
        {{QStringLiteral("Hello")}, "Hello"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "Quick Messages"},
        {{QString()}, "Quick Message"},
        {{QStringLiteral("../../etc/passwd")}, "-..-etc-passwd"},
        {{QStringLiteral(".hidden")}, "hidden"},
        {{QStringLiteral("...")}, "Quick Message"},
        {{QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("byte")}, "nul-byte"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickMessageDocument::proposedFileName(c.subjects), QString::fromUtf8(c.name));
    }
}

TEST_F(MessageDocument, SavedAsOpenDocumentTextWithTheClipInThePackage) {
    const QMRecord message = withPictureAndClip(QStringLiteral("Hello"));
    const auto document = QuickMessageDocument::fromMessages({message}, inbox(), true);
    const QString path = folder.filePath(QStringLiteral("Hello.odt"));
    QString error;
    ASSERT_TRUE(document->save(path, &error)) << error.toStdString();

    // odt2txt must find the header lines in the saved text.
    const QString text = run(QStringLiteral("odt2txt"), {path});
    EXPECT_TRUE(text.contains(QStringLiteral("From: Brian"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Subject: Hello"))) << text.toStdString();
    // The package read by Python's own zip reader.
    const QString listing = run(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"),
                                                            QStringLiteral("-l"), path});
    EXPECT_TRUE(listing.contains(message->uuid() + QStringLiteral(".aiff"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Pictures/"))) << listing.toStdString();
    // -t checks every member against its stored CRC; the output must finish without naming a
    // corrupted member.
    const QString tested = run(QStringLiteral("python3"),
                               {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), path});
    EXPECT_TRUE(tested.contains(QStringLiteral("Done testing")) &&
                !tested.contains(QStringLiteral("corrupted")))
        << tested.toStdString();
    // A one-line Python script that writes a named member's raw bytes, used for the clip and the
    // manifest.
    const QString extractMember = QStringLiteral(
        "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))");

    QProcess extract;
    extract.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"), extractMember, path, message->uuid() + QStringLiteral(".aiff")});
    ASSERT_TRUE(extract.waitForFinished(60000));
    // The packed clip equals the AIFF built from an identical 10-frame clip, so saving stores
    // those bytes unchanged.
    EXPECT_EQ(extract.readAllStandardOutput(), QuickMessageDocument::createAIFFDataFromAudio(clip(10)));
    QProcess manifest;
    manifest.start(QStringLiteral("python3"),
                   {QStringLiteral("-c"), extractMember, path, QStringLiteral("META-INF/manifest.xml")});
    ASSERT_TRUE(manifest.waitForFinished(60000));
    // The manifest must list the clip under its own full path.
    EXPECT_TRUE(manifest.readAllStandardOutput().contains("manifest:full-path=\"" + message->uuid().toUtf8() +
                                                          ".aiff\""));
}

// A message of emoticons shows a few pictures many times; the package keeps each picture once, and its
// text and manifest name only pictures it holds.
TEST_F(MessageDocument, AMessageOfEmoticonsStoresEachPictureOnce) {
    // 800 repeats of two emoticons give 1600 emoticon pictures of two kinds, and the message has
    // no picture of its own.
    QVariantMap message{{qmkeys::userID, 100},
                        {qmkeys::name, QStringLiteral("Brian")},
                        {qmkeys::subject, QStringLiteral("Smiles")},
                        {qmkeys::body, QStringLiteral(":) ;) ").repeated(800) + QStringLiteral("the end")},
                        {qmkeys::date, session->date()}};
    const auto document =
        QuickMessageDocument::fromMessages({inbox().addMessage(message, false)}, inbox(), true);
    ASSERT_EQ(pictureNames(document->document()).size(), 1600);
    const QString path = folder.filePath(QStringLiteral("Smiles.odt"));
    QString error;
    ASSERT_TRUE(document->save(path, &error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the package back with the program's own zip reader to look at its members.
    const auto entries = ZipPackage::read(file.readAll());
    ASSERT_TRUE(entries);
    QSet<QString> pictures;
    QByteArray content;
    QByteArray manifest;
    for (const ZipPackage::Entry &entry : *entries) {
        if (entry.name.startsWith(QStringLiteral("Pictures/"))) pictures.insert(entry.name);
        if (entry.name == QStringLiteral("content.xml")) content = entry.data;
        if (entry.name == QStringLiteral("META-INF/manifest.xml")) manifest = entry.data;
    }
    // Two distinct emoticons, so two stored pictures, however often each appears.
    EXPECT_EQ(pictures.size(), 2);
    QSet<QString> referenced;
    int references = 0;
    QXmlStreamReader text(content);
    while (!text.atEnd()) {
        // Every start element with an xlink href counts as one picture reference.
        if (text.readNext() != QXmlStreamReader::StartElement) continue;
        const QString href =
            text.attributes()
                .value(QStringLiteral("http://www.w3.org/1999/xlink"), QStringLiteral("href"))
                .toString();
        if (href.isEmpty()) continue;
        referenced.insert(href);
        ++references;
    }
    EXPECT_FALSE(text.hasError()) << text.errorString().toStdString();
    EXPECT_EQ(references, 1600);
    // The text refers to the stored pictures and to no others.
    EXPECT_EQ(referenced, pictures);
    for (const QString &picture : pictures)
        EXPECT_EQ(manifest.count(("\"" + picture + "\"").toUtf8()), 1) << picture.toStdString();
    EXPECT_EQ(manifest.count("Pictures/"), 2);
    // Still a package other programs read.
    EXPECT_TRUE(run(QStringLiteral("odt2txt"), {path}).contains(QStringLiteral("the end")));
    const QString tested = run(QStringLiteral("python3"),
                               {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), path});
    EXPECT_TRUE(tested.contains(QStringLiteral("Done testing"))) << tested.toStdString();
}

TEST_F(MessageDocument, AFailedSaveSaysWhy) {
    const auto document = QuickMessageDocument::fromMessages(
        {receive(100, QStringLiteral("B"), QStringLiteral("S"))}, inbox(), true);
    QString error;
    // The parent folders do not exist, so writing fails.
    EXPECT_FALSE(document->save(folder.filePath(QStringLiteral("missing/folder/x.odt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(MessageDocument, PrintsToPDF) {
    const auto document = QuickMessageDocument::fromMessages(
        {withPictureAndClip(QStringLiteral("Printed hello"))}, inbox(), true);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("messages.pdf")));
    // Lays the document out on the PDF printer; pdftotext then reads it back to standard output.
    document->print(printer);
    const QString text = run(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Subject: Printed hello"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("From: Brian"))) << text.toStdString();
}

} // namespace
