#pragma once

#include <QValidator>
#include <QVariant>

// What an editable field may hold, checked at every keystroke: an edit whose text breaks the rule is
// refused as a whole and the field keeps its previous text. The text itself is the field's value; a
// formatter never changes or converts it. Some refusals beep (through systembeep), some are silent.
class TextFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // A text stays itself; anything else has no text.
    static QString stringForObjectValue(const QVariant &value);
    static QString getObjectValue(const QString &string) { return string; }

    // Whether the edited text may stand; beep is set when the refusal should be heard.
    virtual bool isPartialStringValid(const QString &partial, bool *beep) const = 0;

    State validate(QString &input, int &pos) const override;
};
