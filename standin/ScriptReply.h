#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A key-value reply of a web-service script: "intReturnCode" first, then the fields in the order added,
// each value form-encoded so a colon or line break in it cannot break the line.
class ScriptReply {
public:
    static ScriptReply code(int returnCode);
    ScriptReply &add(const QString &name, const QString &value);
    ScriptReply &add(const QString &name, qint64 value) { return add(name, QString::number(value)); }
    ScriptReply &add(const QString &name, bool value) {
        return add(name, QString::fromLatin1(value ? "1" : "0"));
    }
    ScriptReply &add(const QString &name, const char *value) { return add(name, QString::fromUtf8(value)); }

    int returnCode() const { return returnCode_; }
    const QList<QPair<QString, QString>> &fields() const { return fields_; }
    // "<script>.asp:U", then one "name:value" line per field, each ended by CR LF.
    QByteArray body(const QString &script) const;

private:
    int returnCode_ = 0;
    QList<QPair<QString, QString>> fields_;
};
