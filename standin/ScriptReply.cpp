#include "standin/ScriptReply.h"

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

QByteArray ScriptReply::body(const QString &script) const {
    QByteArray out = script.toUtf8() + ".asp:U\r\n";
    out += "intReturnCode:" + QByteArray::number(returnCode_) + "\r\n";
    for (const auto &[name, value] : fields_)
        out += name.toUtf8() + ':' + QUrl::toPercentEncoding(value) + "\r\n";
    return out;
}
