#pragma once

#include <QValidator>
#include <optional>

class QLineEdit;
class UTF8LengthFormatter;

// What a one-line chat entry holds, whether typed, pasted, dropped or inserted: the line as it is shown,
// sent and echoed in the member's own transcript. A line break (a carriage return and line feed count as
// one) and a tab become a blank, so that words stay apart; every other control character goes, so that
// nothing the member cannot see goes out (a pasted "\x01...\x01" would be taken by other programs as a
// request or an action). Everything else the member typed stays as typed. With a bound, the entry's
// formatter holds the line to that many bytes of UTF-8 after the clean-up: a longer edit is refused as a
// whole, with a beep.
//
// A line edit forgets its undo history when its validator rewrites its text, so a paste is cleaned before
// it goes in (the paste keys and the X selection's middle click; the Edit menu's Paste and the Paste of the
// entry's context menu, whoever shows that menu, paste as the key does): the entry then takes it as one
// step that Undo takes back.
class ChatEntryValidator : public QValidator {
    Q_OBJECT
public:
    explicit ChatEntryValidator(std::optional<quint32> maxBytes, QObject *parent = nullptr);

    // The entry's clean-up on its own.
    static QString oneLine(const QString &text);
    // Gives the entry the rule, with the bound when there is one, and cleans what is pasted into it.
    static void install(QLineEdit &entry, std::optional<quint32> maxBytes = std::nullopt);

    // The formatter that holds the line to its bound; none without a bound.
    const UTF8LengthFormatter *bound() const { return bound_; }

    State validate(QString &input, int &pos) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Inserts the text cleaned, in place of the selection, as one undo step.
    static void paste(QLineEdit &entry, const QString &text);
    // Starts a new undo step at the cursor.
    static void separateUndo(QLineEdit &entry);

    UTF8LengthFormatter *bound_ = nullptr;
};
