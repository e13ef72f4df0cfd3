/*
 * Scans a text once, code point by code point, and tracks three things. It follows the
 * bidirectional controls open on the current line, keeps the first control character, and measures
 * the longest run of combining marks. It then turns these into messages that quote the surrounding
 * text through escaped(). DirectionStack holds the open embeddings and isolates and is cleared at
 * every line end. The first line that ends with something still open is recorded.
 */
#include "support/HostileTexts.h"

#include <QChar>
#include <algorithm>

namespace hostiletexts {

namespace {

bool opensEmbedding(char32_t c) {
    // LRE, RLE, LRO and RLO; PDF (U+202C) is what closes them.
    return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;
}
bool opensIsolate(char32_t c) {
    // LRI, RLI and FSI; PDI (U+2069) is what closes them.
    return c >= 0x2066 && c <= 0x2068;
}
bool endsLine(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// What the bidirectional algorithm keeps open at a point of a line: an embedding or override ('e') or an
// isolate ('i'), innermost last.
class DirectionStack {
public:
    void take(char32_t c) {
        if (opensEmbedding(c)) {
            open_.append(u'e');
        } else if (opensIsolate(c)) {
            open_.append(u'i');
        } else if (c == 0x202C) { // closes the innermost embedding, never past an isolate
            if (open_.endsWith(u'e')) open_.chop(1);
        } else if (c == 0x2069) { // closes the innermost isolate and whatever opened inside it
            // E.g. the stack "eie" becomes "e" at a PDI: both the isolate and the embedding opened
            // inside it are closed.
            const qsizetype isolate = open_.lastIndexOf(u'i');
            if (isolate >= 0) open_.truncate(isolate);
        }
    }
    bool isOpen() const { return !open_.isEmpty(); }
    void clear() { open_.clear(); }

private:
    QString open_;
};

QString codePoint(char32_t c) {
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QStringList faultsIn(const QString &text) {
    DirectionStack direction;
    // The most recent opener and where it stood; it is reported if the line ends while anything is
    // still open.
    char32_t opener = 0;
    qsizetype openerAt = 0;
    char32_t leftOpen = 0;
    qsizetype leftOpenAt = -1;
    int line = 1;
    // Zero means no line was left open; once set, it is never overwritten, so only the first such
    // line is reported.
    int openLine = 0;
    qsizetype run = 0;
    qsizetype longestRun = 0;
    qsizetype longestRunEnd = 0;
    qsizetype controlAt = -1;
    char32_t control = 0;
    const auto endLine = [&] {
        if (direction.isOpen() && openLine == 0) {
            openLine = line;
            leftOpen = opener;
            leftOpenAt = openerAt;
        }
        direction.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = i;
        char32_t c = text.at(i).unicode();
        // A valid surrogate pair becomes one code point and i moves onto its low half; a lone
        // surrogate is checked as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // The line end is handled before take(), so the terminator belongs to the next line's
        // fresh stack.
        if (endsLine(c)) {
            endLine();
            ++line;
        }
        direction.take(c);
        if (opensEmbedding(c) || opensIsolate(c)) {
            opener = c;
            openerAt = at;
        }
        // Only the first control character is kept; line feed and tab are exempt, but carriage
        // return is not.
        if (QChar::category(c) == QChar::Other_Control && c != u'\n' && c != u'\t' && controlAt < 0) {
            controlAt = at;
            control = c;
        }
        // A run counts consecutive code points with a nonzero combining class, and any other code
        // point resets it to zero.
        run = QChar::combiningClass(c) != 0 ? run + 1 : 0;
        if (run > longestRun) {
            longestRun = run;
            longestRunEnd = i;
        }
    }
    // The text's last line has no terminator after it, so it is checked here.
    endLine();
    // Where it is, in the text around it.
    const auto near = [&text](qsizetype at) {
        return QStringLiteral(" near \"%1\"")
            .arg(escaped(text.mid(std::max<qsizetype>(0, at - 12), 40), 160));
    };
    QStringList faults;
    if (openLine > 0)
        faults << QStringLiteral(
                      "a direction override, embedding or isolate (%1) left open at the end of line %2")
                          .arg(codePoint(leftOpen))
                          .arg(openLine) +
                      near(leftOpenAt);
    if (controlAt >= 0)
        faults << QStringLiteral("a control character (%1) at character %2")
                          .arg(codePoint(control))
                          .arg(controlAt) +
                      near(controlAt);
    if (longestRun > kMostCombiningMarks)
        faults << QStringLiteral("a run of %1 combining marks (at most %2)")
                          .arg(longestRun)
                          .arg(kMostCombiningMarks) +
                      near(longestRunEnd - longestRun);
    return faults;
}

QString escaped(const QString &text, qsizetype most) {
    QString out;
    // Stops adding once the output reaches most characters; an escape can carry it a few
    // characters past that.
    for (qsizetype i = 0; i < text.size() && out.size() < most; ++i) {
        const QChar c = text.at(i);
        const QChar::Category category = c.category();
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (category == QChar::Other_Control || category == QChar::Other_Format || c.isMark())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    // The ellipsis marks input longer than most; e.g. a 100-character text with most 80 gets one.
    return text.size() > most ? out + QStringLiteral("…") : out;
}

} // namespace hostiletexts
