/*
 * Builds a script's reply from a return code, text fields kept in the order added, and byte parts.
 * Any byte part switches the output from key-value lines to a multipart body. Handlers start from
 * code() and chain add() or set(); body() then renders it, naming the script in its first line.
 */
#include "standin/ScriptReply.h"

#include <QRandomGenerator>
#include <QUrl>

ScriptReply ScriptReply::code(int returnCode) {
    ScriptReply reply;
    reply.returnCode_ = returnCode;
    return reply;
}

ScriptReply &ScriptReply::add(const QString &name, const QString &value) {
    fields_.append({name, value});
    return *this;
}

// Only the first field with the name is changed. add() never checks for duplicates, so a name
// added twice before set() keeps its later copy unchanged.
ScriptReply &ScriptReply::set(const QString &name, const QString &value) {
    for (auto &field : fields_)
        if (field.first == name) {
            field.second = value;
            return *this;
        }
    return add(name, value);
}

ScriptReply &ScriptReply::addBytes(const QString &name, const QByteArray &bytes,
                                   const QByteArray &contentType) {
    parts_.append({name, bytes, contentType});
    return *this;
}

QByteArray ScriptReply::body(const QString &script) const {
    return isMultipart() ? multipartBody(script) : keyValueBody(script);
}

QByteArray ScriptReply::keyValueBody(const QString &script) const {
    // Each value is percent-encoded, so "a:b" goes out as "a%3Ab" and a CR LF inside a value as
    // %0D%0A; names are written as given.
    QByteArray out = script.toUtf8() + ".asp:U\r\n";
    out += "intReturnCode:" + QByteArray::number(returnCode_) + "\r\n";
    for (const auto &[name, value] : fields_)
        out += name.toUtf8() + ':' + QUrl::toPercentEncoding(value) + "\r\n";
    return out;
}

QByteArray ScriptReply::multipartBody(const QString &script) const {
    // The return code goes out as the first text part, and text values are sent as raw UTF-8 here,
    // not percent-encoded.
    QList<std::pair<QString, QByteArray>> texts{
        {QStringLiteral("intReturnCode"), QByteArray::number(returnCode_)}};
    for (const auto &[name, value] : fields_)
        texts.append({name, value.toUtf8()});
    // A boundary that no part holds.
    QByteArray boundary;
    const auto inAnyPart = [&] {
        for (const auto &[name, bytes] : texts)
            if (bytes.contains(boundary)) return true;
        for (const BytesPart &part : parts_)
            if (part.bytes.contains(boundary)) return true;
        return false;
    };
    // A random 64-bit number written in base 36 makes a fresh boundary, drawn again while any text
    // or byte part contains it.
    do {
        boundary = "=_standin_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    } while (inAnyPart());

    QByteArray out = script.toUtf8() + ".asp:M\r\n";
    out += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    const auto part = [&](const QString &name, const QByteArray &contentType, const QByteArray &bytes) {
        out += "--" + boundary + "\r\nContent-Type: " + contentType +
               "\r\nContent-Disposition: attachment; filename=\"" + name.toUtf8() + "\"\r\n";
        out += "Content-Transfer-Encoding: binary\r\n\r\n" + bytes + "\r\n";
    };
    for (const auto &[name, bytes] : texts)
        part(name, "text/plain; charset=utf-8", bytes);
    for (const BytesPart &p : parts_)
        part(p.name, p.contentType, p.bytes);
    out += "--" + boundary + "--\r\n";
    return out;
}
