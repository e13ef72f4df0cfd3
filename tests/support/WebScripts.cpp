/*
 * Posts form fields to the web host's ASP scripts over HTTP and reads the reply back as a map of
 * "name:value" lines that follow its first line. loginFields builds the authentication form, with
 * the password sent as a hex SHA-1 digest. sessionOf calls authenticateUser with that form and
 * pairs the given user ID with the session ID the host returned. succeeds sends the script's own
 * fields after such a session's fields and checks that the answer carries a zero return code.
 */
#include "support/WebScripts.h"
#include "support/EventWait.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace webscripts {

QMap<QString, QString> call(const QString &webHost, const QString &script,
                            const QList<QPair<QString, QString>> &fields) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/videochat9/%2.asp").arg(webHost, script)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    for (const auto &[name, value] : fields)
        form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    std::unique_ptr<QNetworkReply> reply(network.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    // A reply that has not finished within kEventWaitMs gives an empty map, which callers then see
    // as every field missing.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kEventWaitMs)) return {};
    QMap<QString, QString> values;
    const QList<QByteArray> lines = reply->readAll().split('\n');
    // The loop starts at 1, so the reply's first line is never read as a field.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or that start with one, are skipped. The split is at the first
        // colon, so "uidSessionID:a%3Ab" gives the name "uidSessionID" and the value "a:b".
        if (colon > 0)
            values.insert(QString::fromUtf8(line.left(colon)),
                          QUrl::fromPercentEncoding(line.mid(colon + 1)));
    }
    return values;
}

QList<QPair<QString, QString>> loginFields(const QString &login, const QString &password) {
    return {
        {QStringLiteral("strLoginName"), login},
        {QStringLiteral("strLoginPassword"),
         QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex())}};
}

QList<QPair<QString, QString>> sessionOf(const QString &webHost, const QString &login,
                                         const QString &password, qint32 userID) {
    const QMap<QString, QString> reply =
        call(webHost, QStringLiteral("authenticateUser"), loginFields(login, password));
    // When authentication gave no session ID, this field is an empty string rather than absent.
    return {{QStringLiteral("lngUserID"), QString::number(userID)},
            {QStringLiteral("uidSessionID"), reply.value(QStringLiteral("uidSessionID"))}};
}

bool succeeds(const QString &webHost, const QList<QPair<QString, QString>> &session, const QString &script,
              const QList<QPair<QString, QString>> &fields) {
    // A missing return code reads as an empty string, so a call that got no reply counts as
    // failed.
    return call(webHost, script, session + fields).value(QStringLiteral("intReturnCode")) ==
           QStringLiteral("0");
}

} // namespace webscripts
