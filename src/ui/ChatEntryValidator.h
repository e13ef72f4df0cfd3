#pragma once

#include <QValidator>
#include <optional>

class QLineEdit;

// What a one-line chat entry holds, whether typed, pasted, dropped or inserted: the line as it is shown,
// sent and echoed in the member's own transcript. A line break (a carriage return and line feed count as
// one) and a tab become a blank, so that words stay apart; every other control character goes, so that
// nothing the member cannot see goes out (a pasted "\x01...\x01" would be taken by other programs as a
// request or an action). Everything else the member typed stays as typed. With a bound, the line is held
// to that many bytes of UTF-8 after the clean-up: a longer edit is refused as a whole, with a beep.
class ChatEntryValidator : public QValidator {
    Q_OBJECT
public:
    explicit ChatEntryValidator(std::optional<qsizetype> maxBytes, QObject *parent = nullptr);

    // The entry's rule on its own.
    static QString oneLine(const QString &text);
    // Gives the entry the rule, with the bound when there is one.
    static void install(QLineEdit &entry, std::optional<qsizetype> maxBytes = std::nullopt);

    State validate(QString &input, int &pos) const override;

private:
    std::optional<qsizetype> maxBytes_;
};
