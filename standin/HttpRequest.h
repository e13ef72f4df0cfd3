#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

// One HTTP/1.1 request as a server reads it, with readers for the two body forms the client posts.
// Shared by the stand-in service and the scripted fake web server of the tests.
struct HttpRequest {
    // One part of a multipart/form-data body.
    struct FormPart {
        QByteArray name;
        std::optional<QByteArray> fileName; // present when the part is a file part
        QByteArray contentType;
        QByteArray data;
    };

    enum class ReadStatus { Incomplete, Complete, Malformed };

    static constexpr qsizetype kMaxRequestBytes = 16 * 1024 * 1024;

    QByteArray method;
    QByteArray path; // without the query
    QByteArray query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The body as application/x-www-form-urlencoded pairs, in order, names and values decoded.
    QList<QPair<QByteArray, QByteArray>> formFields() const;
    // The body as multipart/form-data; nullopt when it is not, or is malformed.
    std::optional<QList<FormPart>> multipartParts() const;

    // Takes one whole request off the front of buffer into request. Incomplete leaves the buffer as it
    // is; Malformed says why in error (a bad request line, a chunked body, more than kMaxRequestBytes).
    static ReadStatus read(QByteArray &buffer, HttpRequest &request, QString &error);
    // Whether the head in buffer asks for "100 Continue" before it sends its body.
    static bool expectsContinue(const QByteArray &buffer);
    // "+" as a blank, then percent escapes.
    static QByteArray formDecode(QByteArray bytes);
};
