/*
 * Logs a pal in to the web host and the presence server, then writes call invitations on that
 * presence connection as the pal's program would. logIn must succeed before invite: invite sends
 * on the socket that logIn connects and names the caller by the userID_ that logIn stores.
 */
#include "support/BarePal.h"

#include "support/ProgramDriver.h"
#include "support/WebScripts.h"

#include <QUrl>

bool BarePal::logIn(const StandInProcess &standIn, const E2EMember &member) {
    const QMap<QString, QString> login =
        webscripts::call(standIn.webHost(), QStringLiteral("authenticateUser"),
                         webscripts::loginFields(member.login, member.password));
    // Without a session ID the web login failed, and the presence login has nothing to present.
    if (!login.contains(QStringLiteral("uidSessionID"))) return false;
    userID_ = member.userID;
    socket_.connectToHost(QStringLiteral("127.0.0.1"), standIn.presencePort());
    if (!socket_.waitForConnected(kEventWaitMs)) return false;
    write(QStringLiteral("LGN"),
          {{QStringLiteral("lngAccountID"), QString::number(userID_)},
           {QStringLiteral("strSessionID"), login.value(QStringLiteral("uidSessionID"))},
           {QStringLiteral("intOnlineStatus"), QString::number('a')},
           {QStringLiteral("lngBasePort"), QStringLiteral("6000")}});
    // received_ keeps what earlier polls read, so an LGN reply split across reads still matches;
    // only return value 0 counts as success.
    return ProgramDriver::waitFor([&] {
        received_ += socket_.readAll();
        return received_.startsWith("LGN") && received_.contains("intReturnValue:0");
    });
}

void BarePal::invite(qint32 userID, const QString &callerName, quint16 basePort) {
    write(
        QStringLiteral("SRD"),
        {{QStringLiteral("lngAccountID"), QString::number(userID)},
         {QStringLiteral("strData"),
          QStringLiteral("VCI;%1;%2;127.0.0.1;%3").arg(QString::number(userID_), callerName).arg(basePort)}});
}

void BarePal::write(const QString &command, const QList<QPair<QString, QString>> &fields) {
    QByteArray message = command.toUtf8();
    for (const auto &[key, value] : fields)
        message += "\r\n" + key.toUtf8() + ':' + QUrl::toPercentEncoding(value);
    // "<ET>" ends the message. flush pushes it out now instead of leaving it for the event loop.
    socket_.write(message + "<ET>");
    socket_.flush();
}
