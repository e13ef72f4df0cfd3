#include "ui/ChatEntryValidator.h"

#include "foundation/OrvoUtils.h"
#include "platform/windows/SystemBeep.h"

#include <QLineEdit>

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

ChatEntryValidator::ChatEntryValidator(std::optional<qsizetype> maxBytes, QObject *parent)
    : QValidator(parent)
    , maxBytes_(maxBytes) {}

QString ChatEntryValidator::oneLine(const QString &text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue; // one break, one blank
        if (isLineBreak(c) || c == u'\t')
            line.append(u' ');
        else if (!isControl(c))
            line.append(QChar(c));
    }
    return line;
}

void ChatEntryValidator::install(QLineEdit &entry, std::optional<qsizetype> maxBytes) {
    entry.setValidator(new ChatEntryValidator(maxBytes, &entry));
}

QValidator::State ChatEntryValidator::validate(QString &input, int &pos) const {
    const QString line = oneLine(input);
    if (maxBytes_ && orvoutils::utf8Length(line) > *maxBytes_) {
        systembeep::beep();
        return Invalid;
    }
    if (line != input) {
        // The cursor stays after what came before it.
        pos = int(std::min(oneLine(input.left(pos)).size(), line.size()));
        input = line;
    }
    return Acceptable;
}
