/*
 * Builds the flooded reply: the script's head, then numbered entries "strA1", "strA2" and so on,
 * each with the value x. Entries are added while the next one and the closing delimiter still fit
 * within the byte count.
 */
#include "standin/FloodedReply.h"

namespace floodedreply {

QByteArray body(const QString &script, Form form, qsizetype bytes) {
    const bool multipart = form == Form::Multipart;
    QByteArray reply = script.toUtf8() + (multipart ? ".asp:M\r\n" : ".asp:U\r\nintReturnCode:0\r\n");
    if (multipart) reply += "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    const QByteArray close = multipart ? "--b--\r\n" : "";
    reply.reserve(bytes);
    for (qint64 i = 1;; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray entry = multipart ? "--b\r\nContent-Disposition:;filename=strA" + n + "\r\n\r\nx\r\n"
                                           : "strA" + n + ":x\r\n";
        // If even the head passes the byte count, no entry is added.
        if (reply.size() + entry.size() + close.size() > bytes) break;
        reply += entry;
    }
    return reply + close;
}

} // namespace floodedreply
