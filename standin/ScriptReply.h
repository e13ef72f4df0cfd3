#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A reply of a web-service script: "intReturnCode" first, then the fields in the order added. Without
// picture parts it is key-value lines, each value form-encoded so a colon or line break in it cannot
// break the line; with one it is a multipart body whose parts are named by their file names, texts as
// they are and pictures as bytes.
class ScriptReply {
public:
    static ScriptReply code(int returnCode);
    ScriptReply &add(const QString &name, const QString &value);
    ScriptReply &add(const QString &name, qint64 value) { return add(name, QString::number(value)); }
    ScriptReply &add(const QString &name, bool value) {
        return add(name, QString::fromLatin1(value ? "1" : "0"));
    }
    ScriptReply &add(const QString &name, const char *value) { return add(name, QString::fromUtf8(value)); }
    // The field's value in place of the one added before, or a field added.
    ScriptReply &set(const QString &name, const QString &value);
    // A "bin" field: the reply becomes multipart.
    ScriptReply &addBytes(const QString &name, const QByteArray &bytes, const QByteArray &contentType);

    int returnCode() const { return returnCode_; }
    const QList<QPair<QString, QString>> &fields() const { return fields_; }
    bool isMultipart() const { return !parts_.isEmpty(); }
    // "<script>.asp:U" and one "name:value" line per field, each ended by CR LF; or "<script>.asp:M",
    // CR LF and a MIME entity of content type multipart/mixed.
    QByteArray body(const QString &script) const;

private:
    struct BytesPart {
        QString name;
        QByteArray bytes;
        QByteArray contentType;
    };
    QByteArray keyValueBody(const QString &script) const;
    QByteArray multipartBody(const QString &script) const;

    int returnCode_ = 0;
    QList<QPair<QString, QString>> fields_;
    QList<BytesPart> parts_;
};
