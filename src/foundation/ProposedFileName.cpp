#include "foundation/ProposedFileName.h"

namespace proposedfilename {

QString from(const QString &text, const QString &fallback) {
    QString name = text.simplified(); // line breaks and tabs become single blanks
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control) c = QLatin1Char('-');
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Whole characters only, within the byte limit.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size();
        const uint code = pair ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1)) : name.at(i).unicode();
        const qsizetype length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + length > kMaxUtf8Bytes) {
            name.truncate(i);
            break;
        }
        bytes += length;
        if (pair) ++i;
    }
    // An extension goes after the name: a name ending in a full stop would make "Hello..odt".
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
        name = name.trimmed();
    }
    return name.isEmpty() ? fallback : name;
}

} // namespace proposedfilename
