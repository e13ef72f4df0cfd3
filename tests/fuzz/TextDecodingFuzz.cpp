// The text helpers every reader decodes received bytes with: code pages, percent decoding, numbers,
// splitting and searching, and the cuts made before text goes out again.

#include "FuzzSupport.h"

#include "foundation/Base64.h"
#include "foundation/CodePages.h"
#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/URLEncoding.h"
#include "protocols/ASPValues.h"
#include "protocols/DTSMessage.h"

namespace {
void decodeInEveryCodePage(const QByteArray &data) {
    const auto utf8 = codepages::decodeUtf8(data);
    if (utf8) FUZZ_CHECK(utf8->toUtf8() == data); // strict: only well-formed UTF-8, read back unchanged
    if (const auto ascii = codepages::decodeAscii(data)) FUZZ_CHECK(ascii->size() == data.size() && utf8);
    for (const auto &text : {codepages::decodeWindows1252(data), codepages::decodeWindows1250(data)})
        if (text) FUZZ_CHECK(text->size() == data.size());
    FUZZ_CHECK(codepages::decodeWindows1252Lenient(data).size() == data.size());
    FUZZ_CHECK(data.isEmpty() || !orvoutils::stringWithDataBestEncoding(data).isEmpty());
    orvoutils::stringWithURLEncodedData(data);
}

// The bytes as UTF-16 code units, up to the first NUL, with lone surrogates replaced: any text a
// member can type, a byte-order mark at the start included.
QString typedText(const QByteArray &data) {
    QString text(reinterpret_cast<const QChar *>(data.constData()), data.size() / 2);
    text.truncate(text.indexOf(QChar(0)));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

void decodePercentForms(const QByteArray &data) {
    FUZZ_CHECK(urlencoding::urlDecode(data).size() <= data.size());
    urlencoding::urlDecode(QString::fromUtf8(data));
    // What this client encodes, it reads back unchanged.
    const QString text = typedText(data);
    const auto back = urlencoding::urlDecode(urlencoding::urlEncode(text));
    FUZZ_CHECK(back && *back == text);
}

void readNumbersAndWords(const QByteArray &data) {
    stringutils::intValue(data);
    stringutils::boolValue(data);
    const QString text = QString::fromUtf8(data);
    orvoutils::decimalValue(text);
    DTSMessage::intFromText(text);
    aspvalues::replyDate(text);
    aspvalues::lfText(text);
    base64::base64Decode(data);
}

void splitAndSearch(const QByteArray &data, const QByteArray &separator) {
    if (separator.isEmpty() || separator.contains('\0')) return;
    const QList<QByteArray> pieces = stringutils::componentsSeparatedByCString(data, separator.constData());
    // A separator at the very end leaves no empty piece behind it.
    const QByteArray joined = pieces.join(separator);
    FUZZ_CHECK(joined == data || joined + separator == data);
    for (const quint32 options : {0u, stringutils::kCaseInsensitiveSearch}) {
        const stringutils::ByteRange range =
            stringutils::rangeOfCString(data, separator.constData(), options);
        if (range.found()) FUZZ_CHECK(qsizetype(range.location) + qsizetype(range.length) <= data.size());
    }
}

void cut(const QByteArray &data, qsizetype n) {
    const QString text = QString::fromUtf8(data);
    const QString byBytes = orvoutils::truncateToUTF8Length(text, n);
    FUZZ_CHECK(text.startsWith(byBytes) && orvoutils::utf8Length(byBytes) <= n);
    FUZZ_CHECK(byBytes.isEmpty() || !byBytes.back().isHighSurrogate());
    const QString byLength = orvoutils::truncateToLength(text, n);
    FUZZ_CHECK(text.startsWith(byLength) && byLength.size() <= n);
    FUZZ_CHECK(byLength.isEmpty() || !byLength.back().isHighSurrogate());
    const QString name = orvoutils::cleanUpDisplayName(text);
    FUZZ_CHECK(name.size() <= orvoutils::kMaxDisplayNameLength && !name.contains(QChar(0x202E)));
    using orvoutils::OutsideText;
    for (const OutsideText kind :
         {OutsideText::DisplayName, OutsideText::OneLine, OutsideText::Address, OutsideText::SeveralLines,
          OutsideText::Subject, OutsideText::MessageText}) {
        const QString cleaned = orvoutils::cleanUpOutsideText(text, kind);
        FUZZ_CHECK(cleaned.size() <= orvoutils::maxOutsideTextLength(kind));
        FUZZ_CHECK(!cleaned.contains(QChar(0x202D)) && !cleaned.contains(QChar(0x202E)) &&
                   !cleaned.contains(QChar(0)) && !cleaned.contains(QLatin1Char('\r')));
        FUZZ_CHECK(orvoutils::cleanUpOutsideText(cleaned, kind) == cleaned);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    return 0;
}

// The first byte chooses a length to cut at and the size of a separator taken from the front.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const int choice = data[0];
    const QByteArray rest = fuzzsupport::bytes(data + 1, size - 1);
    decodeInEveryCodePage(rest);
    decodePercentForms(rest);
    readNumbersAndWords(rest);
    splitAndSearch(rest, rest.left(choice % 4 + 1));
    cut(rest, choice);
    return 0;
}
