#include "foundation/OrvoUtils.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/URLEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace orvoutils {
namespace {

// UTF-8 bytes of the character starting at i; a lone surrogate counts as its 3-byte replacement.
qsizetype utf8Bytes(const QString &text, qsizetype i) {
    const char16_t u = text.at(i).unicode();
    if (u < 0x80) return 1;
    if (u < 0x800) return 2;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) return 4;
    return 3;
}

bool startsPair(const QString &text, qsizetype i) {
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}

bool isCollapsible(char32_t c) {
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5F) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isLineBreak(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// What attaches to the character before it: combining marks, and the joiners and tags that extend a
// cluster as marks do.
bool isMark(char32_t c) {
    return QChar::isMark(c) || QChar::combiningClass(c) != 0 || c == 0x200C || c == 0x200D ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// The marks a right-to-left writer types: they change the direction of no text beyond themselves.
bool isDirectionMark(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C;
}

enum class Opener { None, Embedding, Override, Isolate };

Opener openerOf(char32_t c) {
    switch (c) {
    case 0x202A: // left-to-right embedding
    case 0x202B: // right-to-left embedding
        return Opener::Embedding;
    case 0x202D: // left-to-right override
    case 0x202E: // right-to-left override
        return Opener::Override;
    case 0x2066: // left-to-right isolate
    case 0x2067: // right-to-left isolate
    case 0x2068: // first strong isolate
        return Opener::Isolate;
    default:
        return Opener::None;
    }
}

constexpr char16_t kPopDirectionalFormatting = 0x202C;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool isDirectionFormatting(char32_t c) {
    return openerOf(c) != Opener::None || c == kPopDirectionalFormatting || c == kPopDirectionalIsolate ||
           isDirectionMark(c);
}

// Writes a cleaned text one character at a time within its kind's bounds. The embeddings and isolates
// open on the current line are on a stack; overrides are on it too, so that the closer that would end
// one is dropped with it. Every kept opener holds back room for its closer. Overrides in a row are one
// entry with their count, and every other entry is an opener kept in the text, so the stack is never
// longer than the text it writes; the isolates on it are counted, so a closer with none open costs
// nothing. Once a line has kept its kMaxDirectionOpeners, every opener after them is dropped and only
// counted, as the layout's own algorithm counts those past its depth: the isolates, and the embeddings
// and overrides outside any of them. A closer ends one of those before any opener kept. Each character
// costs the same whatever came before it.
class CleanText {
public:
    CleanText(OutsideText kind, qsizetype most, qsizetype inputSize)
        : most_(std::max<qsizetype>(0, std::min(most, maxOutsideTextLength(kind))))
        , lines_(maxOutsideTextLines(kind))
        , keepsDirection_(kind != OutsideText::DisplayName && kind != OutsideText::Address)
        , collapses_(kind == OutsideText::DisplayName) {
        out_.reserve(std::min(inputSize, most_));
    }

    // Each answers false when the text is full: nothing more goes in.
    bool lineBreak() {
        if (lines_ == 1) return character(u' ');
        closeLine();
        if (lines_ > 1 && lineCount_ == lines_) {
            cut_.lines = true;
            return false;
        }
        ++lineCount_;
        return append(u'\n', false);
    }
    bool tab() { return character(lines_ == 1 ? u' ' : u'\t'); }
    bool mark(char32_t c) {
        if (marks_ >= kMaxCombiningMarks) return true;
        if (!append(c, false)) return false;
        ++marks_;
        return true;
    }
    bool direction(char32_t c) {
        if (!keepsDirection_) return true;
        if (isDirectionMark(c)) return character(c);
        if (c == kPopDirectionalFormatting) return popEmbedding();
        if (c == kPopDirectionalIsolate) return popIsolate();
        const Opener opener = openerOf(c);
        if (lineOpeners_ == kMaxDirectionOpeners) {
            if (opener == Opener::Isolate)
                ++droppedIsolates_;
            else if (droppedIsolates_ == 0)
                ++droppedEmbeddings_; // one inside a dropped isolate ends with it
            return true;
        }
        if (opener == Opener::Override) {
            if (!open_.empty() && open_.back().opener == Opener::Override)
                ++open_.back().overrides;
            else
                open_.push_back({Opener::Override, 1});
            return true;
        }
        // The opener and, further on, its closer.
        if (out_.size() + 2 + kept_ > most_) return full();
        open_.push_back({opener, 0});
        ++kept_;
        ++lineOpeners_;
        if (opener == Opener::Isolate) ++isolates_;
        return append(c, false);
    }
    bool character(char32_t c) {
        if (collapses_ && c == last_ && isCollapsible(c)) return true;
        if (!append(c, false)) return false;
        marks_ = 0;
        last_ = c;
        return true;
    }

    QString finish() {
        if (cut_.lines && out_.size() + 1 + kept_ <= most_) out_.append(QChar(0x2026));
        closeLine();
        return std::move(out_);
    }
    OutsideTextCut cut() const { return cut_; }

private:
    bool full() {
        cut_.length = true;
        return false;
    }
    bool append(char32_t c, bool isCloser) {
        const qsizetype units = QChar::requiresSurrogates(c) ? 2 : 1;
        if (!isCloser && out_.size() + units + kept_ > most_) return full();
        if (units == 2) {
            out_.append(QChar(QChar::highSurrogate(c)));
            out_.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out_.append(QChar(char16_t(c)));
        }
        return true;
    }
    // A closer ends the innermost embedding or override, but none outside an isolate.
    bool popEmbedding() {
        if (droppedIsolates_ > 0) return true;
        if (droppedEmbeddings_ > 0) {
            --droppedEmbeddings_;
            return true;
        }
        if (open_.empty() || open_.back().opener == Opener::Isolate) return true;
        if (open_.back().opener == Opener::Override) {
            if (--open_.back().overrides == 0) open_.pop_back();
            return true;
        }
        open_.pop_back();
        --kept_;
        return append(kPopDirectionalFormatting, true);
    }
    // An isolate's closer ends it and whatever opened inside it.
    bool popIsolate() {
        if (droppedIsolates_ > 0) {
            --droppedIsolates_;
            return true;
        }
        if (isolates_ == 0) return true;
        droppedEmbeddings_ = 0;
        while (open_.back().opener != Opener::Isolate) {
            if (open_.back().opener == Opener::Embedding) --kept_;
            open_.pop_back();
        }
        open_.pop_back();
        --kept_;
        --isolates_;
        return append(kPopDirectionalIsolate, true);
    }
    void closeLine() {
        while (!open_.empty()) {
            if (open_.back().opener == Opener::Embedding) append(kPopDirectionalFormatting, true);
            if (open_.back().opener == Opener::Isolate) append(kPopDirectionalIsolate, true);
            open_.pop_back();
        }
        kept_ = 0;
        isolates_ = 0;
        lineOpeners_ = 0;
        droppedIsolates_ = 0;
        droppedEmbeddings_ = 0;
        marks_ = 0;
        last_ = 0;
    }

    const qsizetype most_;
    const qsizetype lines_;
    const bool keepsDirection_;
    const bool collapses_;
    // An opener open on this line; overrides in a row are one, with their count.
    struct Open {
        Opener opener;
        qsizetype overrides;
    };

    QString out_;
    std::vector<Open> open_;
    qsizetype kept_ = 0;              // openers kept in out_ and open on this line: each needs a closer
    qsizetype isolates_ = 0;          // of them, the isolates
    qsizetype lineOpeners_ = 0;       // openers kept on this line, closed or not
    qsizetype droppedIsolates_ = 0;   // isolates past the line's openers, still open
    qsizetype droppedEmbeddings_ = 0; // embeddings and overrides past them, open outside those isolates
    qsizetype marks_ = 0;
    qsizetype lineCount_ = 1;
    char32_t last_ = 0;
    OutsideTextCut cut_;
};

} // namespace

QString stringWithDataBestEncoding(const QByteArray &data) {
    if (auto text = codepages::decodeUtf8(data)) return *text;
    if (auto text = codepages::decodeWindows1252(data)) return *text;
    if (auto text = codepages::decodeWindows1250(data)) return *text;
    if (auto text = codepages::decodeAscii(data)) return *text;
    return codepages::decodeWindows1252Lenient(data);
}

QString stringWithURLEncodedData(const QByteArray &data) {
    return stringWithDataBestEncoding(urlencoding::urlDecode(data));
}

qsizetype utf8Length(const QString &text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = utf8Bytes(text, i);
        bytes += n;
        if (n == 4) ++i;
    }
    return bytes;
}

QString truncateToUTF8Length(const QString &text, qsizetype n) {
    // Walk whole characters (a surrogate pair is one) while both budgets hold.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype units = startsPair(text, end) ? 2 : 1;
        const qsizetype more = utf8Bytes(text, end);
        if (end + units > n || bytes + more > n) break;
        bytes += more;
        end += units;
    }
    return text.left(end);
}

QString truncateToLength(const QString &text, qsizetype n) {
    if (n <= 0) return QString();
    if (text.size() <= n) return text;
    // Cutting between the halves of a pair drops the whole pair.
    return text.left(startsPair(text, n - 1) ? n - 1 : n);
}

qsizetype maxOutsideTextLength(OutsideText kind) {
    switch (kind) {
    case OutsideText::DisplayName:
        return kMaxDisplayNameLength;
    case OutsideText::OneLine:
        return kMaxOneLineTextLength;
    case OutsideText::Address:
        return kMaxAddressLength;
    case OutsideText::SeveralLines:
        return kMaxSeveralLinesLength;
    case OutsideText::Subject:
        return kMaxSubjectLength;
    case OutsideText::MessageText:
        break;
    }
    return kMaxMessageTextLength;
}

qsizetype maxOutsideTextLines(OutsideText kind) {
    switch (kind) {
    case OutsideText::SeveralLines:
        return kMaxSeveralLinesLines;
    case OutsideText::MessageText:
        return 0;
    case OutsideText::DisplayName:
    case OutsideText::OneLine:
    case OutsideText::Address:
    case OutsideText::Subject:
        break;
    }
    return 1;
}

QString cleanUpOutsideText(const QString &text, OutsideText kind, OutsideTextCut *cut) {
    return cleanUpOutsideText(text, kind, maxOutsideTextLength(kind), cut);
}

QString cleanUpOutsideText(const QString &text, OutsideText kind, qsizetype most, OutsideTextCut *cut) {
    CleanText out(kind, most, text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = startsPair(text, i) ? 2 : 1;
        const char32_t c =
            units == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode());
        i += units;
        bool more = true;
        if (c == u'\r' && i < text.size() && text.at(i) == u'\n')
            continue; // the line feed after it breaks the line
        if (isLineBreak(c))
            more = out.lineBreak();
        else if (c == u'\t')
            more = out.tab();
        else if (isControl(c) || QChar::isSurrogate(c))
            continue; // (a surrogate here is half a pair)
        else if (isDirectionFormatting(c))
            more = out.direction(c);
        else if (isMark(c))
            more = out.mark(c);
        else
            more = out.character(c);
        if (!more) break;
    }
    QString cleaned = out.finish();
    if (cut) *cut = out.cut();
    return cleaned;
}

QString cleanUpOutsideText(const QString &text, OutsideText kind, bool *wasCut) {
    OutsideTextCut cut;
    QString cleaned = cleanUpOutsideText(text, kind, &cut);
    if (wasCut) *wasCut = cut.any();
    return cleaned;
}

QString cleanUpDisplayName(const QString &text, bool *wasCut) {
    return cleanUpOutsideText(text, OutsideText::DisplayName, wasCut);
}

QStringList cleanUpOutsideList(const QStringList &texts, OutsideText kind, qsizetype most, bool *wasCut) {
    QStringList cleaned;
    bool cut = texts.size() > most;
    for (const QString &text : texts.mid(0, most)) {
        bool textCut = false;
        cleaned.append(cleanUpOutsideText(text, kind, &textCut));
        cut = cut || textCut;
    }
    if (wasCut) *wasCut = cut;
    return cleaned;
}

namespace {

QString keptOwnText(const QString &text, qsizetype most, bool severalLines, bool *wasCut) {
    QString kept;
    kept.reserve(std::min(text.size(), most));
    bool cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool lineEnd = severalLines && (c == u'\n' || c == u'\r');
        if (lineEnd && c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue;
        if (isControl(c) && !lineEnd && !(severalLines && c == u'\t')) continue;
        const qsizetype units = startsPair(text, i) ? 2 : 1;
        if (kept.size() + units > most) {
            cut = true;
            break;
        }
        if (lineEnd)
            kept.append(u'\n');
        else
            kept.append(QStringView(text).mid(i, units));
        i += units - 1;
    }
    if (wasCut) *wasCut = cut;
    return kept;
}

} // namespace

QString cleanUpOwnText(const QString &text, qsizetype most, bool *wasCut) {
    return keptOwnText(text, most, false, wasCut);
}

QString cleanUpOwnText(const QString &text, OutsideText kind, bool *wasCut) {
    return keptOwnText(text, maxOutsideTextLength(kind), maxOutsideTextLines(kind) != 1, wasCut);
}

QString tempFilePath() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString folder = QDir(QDir::tempPath()).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral("orvo.");
        for (int k = 0; k < 8; ++k)
            name.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]));
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        if (native.size() > 255) return QString();
        // Created here, exclusively and private, so nobody can slip a file or link in under the name.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return path;
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) return QString(); // not a name clash: give up
    }
    return QString();
}

qint32 decimalValue(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) break;
    }
    if (negative) value = -value;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value,
                         qint64(std::numeric_limits<qint32>::max())));
}

} // namespace orvoutils
