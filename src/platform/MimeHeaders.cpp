#include "platform/MimeHeaders.h"

#include <algorithm>

namespace mimeheaders {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII names without regard to case; the lengths first, as most names differ there.
bool sameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

QByteArrayView trimmed(QByteArrayView bytes) {
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && isBlank(bytes[from]))
        ++from;
    while (to > from && isBlank(bytes[to - 1]))
        --to;
    return bytes.sliced(from, to - from);
}

// Just past the line that begins at `at`: past its line feed, or the bytes' end.
qsizetype lineEndFrom(QByteArrayView bytes, qsizetype at) {
    const qsizetype lf = bytes.indexOf('\n', at);
    return lf < 0 ? bytes.size() : lf + 1;
}

struct Value {
    QByteArrayView written; // as it stands, a quoted string with its quotes
    qsizetype next = 0;     // just past it
};

// A parameter's value from `at`: a quoted string to its closing quote (a backslash keeps the character
// after it), or a token to the next semicolon.
Value valueFrom(QByteArrayView value, qsizetype at) {
    const qsizetype start = at;
    if (at < value.size() && value[at] == '"') {
        for (++at; at < value.size() && value[at] != '"'; ++at)
            if (value[at] == '\\') ++at;
        at = std::min(at + 1, value.size());
        const Value read{value.sliced(start, at - start), at};
        while (at < value.size() && value[at] != ';')
            ++at;
        return {read.written, at};
    }
    while (at < value.size() && value[at] != ';')
        ++at;
    return {trimmed(value.sliced(start, at - start)), at};
}

// A value as it reads: a quoted string unquoted, the line ends of folded lines gone. Where nothing is to
// be taken out, the bytes are referred to, not copied.
QByteArray unquoted(QByteArrayView written) {
    if (written.isEmpty() || written.front() != '"')
        return QByteArray::fromRawData(written.data(), written.size());
    QByteArrayView inside = written.sliced(1);
    if (inside.endsWith('"')) inside.chop(1);
    if (!inside.contains('\\') && !inside.contains('\r') && !inside.contains('\n'))
        return QByteArray::fromRawData(inside.data(), inside.size());
    QByteArray read;
    for (qsizetype at = 0; at < inside.size(); ++at) {
        if (inside[at] == '\\' && at + 1 < inside.size()) ++at;
        if (inside[at] != '\r' && inside[at] != '\n') read += inside[at];
    }
    return read;
}
} // namespace

Block blockOf(QByteArrayView bytes) {
    for (qsizetype at = 0; at < bytes.size(); at = lineEndFrom(bytes, at)) {
        if (bytes[at] == '\n' || (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n'))
            return {at, true};
    }
    return {bytes.size(), false};
}

Found firstOf(QByteArrayView headers, std::initializer_list<QByteArrayView> names) {
    // Filled in: the array leaves values of plain types as it found them.
    Found found(qsizetype(names.size()), QByteArrayView());
    qsizetype current = -1; // the header being read, when it is one asked for
    qsizetype currentStart = 0;
    for (qsizetype at = 0; at < headers.size();) {
        const qsizetype end = lineEndFrom(headers, at);
        const QByteArrayView line = headers.sliced(at, end - at);
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line goes on with the header before it.
            if (current >= 0) found[current] = headers.sliced(currentStart, end - currentStart);
        } else {
            current = -1;
            const qsizetype colon = line.indexOf(':');
            const QByteArrayView name = colon < 0 ? QByteArrayView() : trimmed(line.first(colon));
            qsizetype i = 0;
            for (const QByteArrayView wanted : names) {
                if (colon >= 0 && found[i].isEmpty() && sameName(name, wanted)) {
                    found[i] = line;
                    current = i;
                    currentStart = at;
                    break;
                }
                ++i;
            }
        }
        at = end;
    }
    return found;
}

QByteArrayView valueOf(QByteArrayView header) {
    const qsizetype colon = header.indexOf(':');
    return colon < 0 ? QByteArrayView() : header.sliced(colon + 1);
}

Parameter parameter(QByteArrayView value, QByteArrayView name) {
    Parameter found;
    bool encoded = false;
    // The type before the first semicolon holds no quotes.
    qsizetype at = value.indexOf(';');
    while (at >= 0 && at < value.size()) {
        while (at < value.size() && (isBlank(value[at]) || value[at] == ';'))
            ++at;
        const qsizetype start = at;
        while (at < value.size() && value[at] != '=' && value[at] != ';')
            ++at;
        const QByteArrayView attribute = trimmed(value.sliced(start, at - start));
        if (at == value.size() || value[at] == ';') continue; // a parameter without a value
        ++at;
        while (at < value.size() && isBlank(value[at]))
            ++at;
        const Value read = valueFrom(value, at);
        at = read.next;
        if (sameName(attribute, name)) {
            if (found.kind == Parameter::Absent) found = {Parameter::Plain, unquoted(read.written)};
        } else if (attribute.size() > name.size() && attribute[name.size()] == '*' &&
                   sameName(attribute.first(name.size()), name)) {
            encoded = true; // "name*" or "name*0": continued or charset-tagged
        }
    }
    if (encoded || (found.kind == Parameter::Plain && found.value.contains("=?")))
        return {Parameter::Encoded, {}};
    return found;
}

} // namespace mimeheaders
