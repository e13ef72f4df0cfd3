#include "standin/StandInService.h"

#include "standin/RequestLog.h"

StandInService::StandInService(AccountBook accounts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , accounts_(std::move(accounts))
    , log_(log)
    , chat_(log)
    , loginScripts_(accounts_)
    , chatScripts_(accounts_, chat_)
    , web_(scripts_, log)
    , presence_(accounts_, log) {
    loginScripts_.addTo(scripts_);
    chatScripts_.addTo(scripts_);
}

StandInService::~StandInService() = default;

std::optional<QString> StandInService::start(const Ports &ports, bool withChat) {
    if (!web_.listen(ports.web)) return QStringLiteral("web host: %1").arg(web_.errorString());
    if (!presence_.listen(ports.presence))
        return QStringLiteral("presence server: %1").arg(presence_.errorString());
    if (withChat) {
        if (auto error = chat_.start(ports.chat)) return QStringLiteral("chat server: %1").arg(*error);
    }
    return std::nullopt;
}

QJsonObject StandInService::ready() const {
    QJsonObject record{{QStringLiteral("event"), QStringLiteral("ready")},
                       {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("web"), web_.port()},
                       {QStringLiteral("webHost"), QStringLiteral("127.0.0.1:%1").arg(web_.port())},
                       {QStringLiteral("presence"), presence_.port()},
                       {QStringLiteral("scripts"), QJsonArray::fromStringList(scripts_.names())}};
    if (chat_.isRunning()) record.insert(QStringLiteral("chat"), chat_.port());
    return record;
}
