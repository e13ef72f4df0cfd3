/*
 * Owns every server and script group over one account book, and gathers the script groups into the
 * one table the web host serves. It starts the listeners in a fixed order, reports their ports,
 * and routes control commands to the part that handles them. The constructor fills the table
 * before start() opens the web host to requests. control() may run at any time and logs each
 * command with its outcome.
 */
#include "standin/StandInService.h"

#include "standin/RequestLog.h"

// Members are built in their declaration order in the header, not in the order of this list.
// accounts_ is declared first, so every part gets the moved-in book rather than the emptied
// parameter. The settings lambda looks the diagnostic port up only when a request arrives.
StandInService::StandInService(AccountBook accounts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , accounts_(std::move(accounts))
    , log_(log)
    , chat_(accounts_, log)
    , directory_(accounts_, log)
    , loginScripts_(accounts_, directory_, palScripts_, profileScripts_, roomScripts_)
    , chatScripts_(accounts_, chat_)
    , web_(scripts_, log)
    , presence_(accounts_, log)
    , conference_(log)
    , diagnostic_(log)
    , profileScripts_(accounts_, presence_)
    , quickMessageScripts_(accounts_, presence_, profileScripts_, log)
    , roomScripts_(accounts_, chat_, presence_, profileScripts_)
    , settingsScripts_(accounts_, [this] { return diagnostic_.port(); })
    , palScripts_(accounts_) {
    // Every group registers into the same table, so a later group's name replaces an earlier one
    // spelled with the same letters in any case.
    loginScripts_.addTo(scripts_);
    chatScripts_.addTo(scripts_);
    profileScripts_.addTo(scripts_);
    quickMessageScripts_.addTo(scripts_);
    roomScripts_.addTo(scripts_);
    settingsScripts_.addTo(scripts_);
    palScripts_.addTo(scripts_);
}

StandInService::~StandInService() = default;

std::optional<QString> StandInService::start(const Ports &ports, bool withChat) {
    // The port asked for is named, so that one another program holds is found at once.
    const auto refused = [](const char *server, quint16 port, const QString &reason) {
        // For a web-host failure on port 8080 this reads "web host: cannot listen on port 8080:
        // <reason>"; for port 0 it reads "a free port".
        const QString where = port != 0 ? QStringLiteral("port %1").arg(port) : QStringLiteral("a free port");
        return QStringLiteral("%1: cannot listen on %2: %3").arg(QLatin1String(server), where, reason);
    };
    // Servers start in this order, and the first failure returns at once without trying the later
    // ones.
    if (!web_.listen(ports.web)) return refused("web host", ports.web, web_.errorString());
    if (!presence_.listen(ports.presence))
        return refused("presence server", ports.presence, presence_.errorString());
    if (!directory_.listen(ports.directory))
        return refused("directory server", ports.directory, directory_.errorString());
    if (!conference_.listen(ports.conference))
        return refused("conference manager", ports.conference, conference_.errorString());
    if (!diagnostic_.listen(ports.diagnostic))
        return refused("diagnostic server", ports.diagnostic, diagnostic_.errorString());
    // The chat server starts only when asked for, and its own error text is passed on under "chat
    // server".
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
                       {QStringLiteral("directory"), directory_.port()},
                       {QStringLiteral("conference"), conference_.port()},
                       {QStringLiteral("diagnostic"), diagnostic_.port()},
                       {QStringLiteral("scripts"), QJsonArray::fromStringList(scripts_.names())}};
    // The chat entry appears only while the chat server runs, so a client can tell chat is off by
    // its absence.
    if (chat_.isRunning()) record.insert(QStringLiteral("chat"), chat_.port());
    return record;
}

std::optional<QString> StandInService::control(const QJsonObject &command) {
    const QString name = command.value(QLatin1String("cmd")).toString();
    std::optional<QString> refusal;
    // Dispatch is by exact, case-sensitive name, and it also takes crowdPals, refuse,
    // crowdInterest and holdMessages.
    if (name == QLatin1String("editProfile"))
        refusal = profileScripts_.editProfile(command);
    else if (name == QLatin1String("rate"))
        refusal = profileScripts_.rate(command);
    else if (name == QLatin1String("failScript"))
        refusal = palScripts_.failScript(command);
    else if (name == QLatin1String("refuse"))
        refusal = palScripts_.refuse(command);
    else if (name == QLatin1String("crowdPals"))
        refusal = palScripts_.crowdPals(command);
    else if (name == QLatin1String("crowdInterest"))
        refusal = roomScripts_.crowdInterest(command);
    else if (name == QLatin1String("holdMessages"))
        refusal = quickMessageScripts_.holdMessages(command);
    else if (name == QLatin1String("editMyPlace"))
        refusal = roomScripts_.editMyPlace(command);
    else if (name == QLatin1String("holdReply"))
        refusal = web_.holdReply(command);
    else if (name == QLatin1String("releaseReply"))
        refusal = web_.releaseReply(command);
    else if (name == QLatin1String("floodReply"))
        refusal = web_.floodReply(command);
    else if (name == QLatin1String("homeRoom"))
        refusal = loginScripts_.homeRoom(command);
    else if (name == QLatin1String("loginReply"))
        refusal = loginScripts_.loginReply(command);
    else if (name == QLatin1String("directory"))
        refusal = directory_.control(command);
    else if (name == QLatin1String("presence"))
        refusal = presence_.control(command);
    else if (name == QLatin1String("chat"))
        refusal = chat_.control(command);
    else if (name == QLatin1String("diagnostic"))
        refusal = diagnostic_.control(command);
    else
        refusal = QStringLiteral("unknown command \"%1\"").arg(name);
    // Every command, known or not, is logged with its ok flag and, on refusal, the reason.
    QJsonObject entry{{QStringLiteral("cmd"), name}, {QStringLiteral("ok"), !refusal}};
    if (refusal) entry.insert(QStringLiteral("error"), *refusal);
    log_.write(QStringLiteral("control"), QStringLiteral("command"), entry);
    return refusal;
}
