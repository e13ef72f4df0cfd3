#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One received presence message: the command word, then field lines "key:value". A value ends at
// a further ":" and is URL-decoded; keys compare without regard to case.
class DTSMessage {
public:
    struct Field {
        QString key;
        QString value;
    };

    static DTSMessage parse(const QString &text);

    // The command word in upper case.
    const QString &command() const { return command_; }
    // The lines after the command word, undecoded.
    const QStringList &lines() const { return lines_; }
    const QList<Field> &fields() const { return fields_; }

    // The last field with that key.
    std::optional<QString> value(QStringView key) const;
    // The last field with that key read as a decimal integer, or fallback when absent.
    int intValue(QStringView key, int fallback) const;

    // Leading blanks, a sign and decimal digits up to the first other character; 0 without digits.
    // Out-of-range values stick at the signed 32-bit limits.
    static int intFromText(QStringView text);

private:
    QString command_;
    QStringList lines_;
    QList<Field> fields_;
};
