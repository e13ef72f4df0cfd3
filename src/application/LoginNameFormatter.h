#pragma once

#include <QValidator>
#include <QVariant>

// What can be typed as a login name: at most 16 characters, ASCII letters and digits only. An edit
// that would make the name too long is refused silently; one with any other character is refused
// with a beep.
class LoginNameFormatter : public QValidator {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 16;

    explicit LoginNameFormatter(QObject *parent = nullptr)
        : QValidator(parent) {}

    static QString stringForObjectValue(const QVariant &value);
    // Passes the text through; always succeeds.
    static QString getObjectValue(const QString &string) { return string; }
    // Whether the edited text may stand; beep is set when the refusal should be heard.
    static bool isPartialStringValid(const QString &partial, bool *beep);

    State validate(QString &input, int &pos) const override;

signals:
    void beeped() const;
};
