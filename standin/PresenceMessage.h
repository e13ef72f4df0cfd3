#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One presence-protocol message without its "<ET>" terminator: a command word, then "key:value" lines
// separated by CR LF, values form-encoded.
struct PresenceMessage {
    static constexpr char kTerminator[] = "<ET>";

    QString command; // as sent; compare without regard to case
    QList<QPair<QString, QString>> fields;

    // Fields are split at their first ":" and decoded; lines without ":" are skipped.
    static PresenceMessage parse(const QByteArray &text);
    // The message with its terminator, values form-encoded; "dte" values go as they are (they hold ":").
    QByteArray framed() const;

    PresenceMessage &add(const QString &key, const QString &value) {
        fields.append({key, value});
        return *this;
    }
    PresenceMessage &add(const QString &key, qint64 value) { return add(key, QString::number(value)); }
    // The last value of the key, compared without regard to case, or an empty text.
    QString value(const QString &key) const;
    bool has(const QString &key) const;
    qint32 number(const QString &key) const { return value(key).toInt(); }
    bool is(const char *word) const { return command.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
};
