#pragma once

#include "standin/AccountBook.h"
#include "standin/ChatScripts.h"
#include "standin/ChatServer.h"
#include "standin/ConferenceManager.h"
#include "standin/DiagnosticServer.h"
#include "standin/DirectoryServer.h"
#include "standin/LoginScripts.h"
#include "standin/PalScripts.h"
#include "standin/PresenceServer.h"
#include "standin/ProfileScripts.h"
#include "standin/QuickMessageScripts.h"
#include "standin/RoomScripts.h"
#include "standin/ScriptTable.h"
#include "standin/SettingsScripts.h"
#include "standin/WebScriptServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <optional>

class RequestLog;

// The stand-in for the service's side, all on 127.0.0.1: the web host with its scripts, the presence
// server, the directory server, the chat server and the conference manager with its relay nodes, over one
// set of member accounts. A later server is one more member here and one more entry in ready(); a later
// script group is one more addTo() in the constructor.
class StandInService : public QObject {
    Q_OBJECT
public:
    struct Ports {
        quint16 web = 0; // 0: a free port
        quint16 presence = 0;
        quint16 chat = 0;
        quint16 directory = 0;
        quint16 conference = 0;
        quint16 diagnostic = 0;
    };

    StandInService(AccountBook accounts, RequestLog &log, QObject *parent = nullptr);
    ~StandInService() override;

    // Answers the reason when a server could not start. Without chat no ngircd is started and the chat
    // scripts answer that the room is not found.
    std::optional<QString> start(const Ports &ports, bool withChat);
    // What a client needs: every port, and the web host as "127.0.0.1:<port>".
    QJsonObject ready() const;
    // A change on the service's side that no client asks for, as {"cmd": ..., arguments}: "editProfile"
    // (ProfileScripts::editProfile), "rate" (ProfileScripts::rate), "failScript" (PalScripts::failScript),
    // "editMyPlace" (RoomScripts::editMyPlace), "holdReply" (WebScriptServer::holdReply), "releaseReply"
    // (WebScriptServer::releaseReply), "floodReply" (WebScriptServer::floodReply), "diagnostic"
    // (DiagnosticServer::control), "homeRoom" (LoginScripts::homeRoom), "loginReply"
    // (LoginScripts::loginReply), "directory" (DirectoryServer::control), "presence"
    // (PresenceServer::control), "chat" (ChatServer::control). Answers the reason when it cannot be made.
    std::optional<QString> control(const QJsonObject &command);

private:
    AccountBook accounts_;
    RequestLog &log_;
    ScriptTable scripts_;
    ChatServer chat_;
    DirectoryServer directory_;
    LoginScripts loginScripts_;
    ChatScripts chatScripts_;
    WebScriptServer web_;
    PresenceServer presence_;
    ConferenceManager conference_;
    DiagnosticServer diagnostic_;
    ProfileScripts profileScripts_;
    QuickMessageScripts quickMessageScripts_;
    RoomScripts roomScripts_;
    SettingsScripts settingsScripts_;
    PalScripts palScripts_;
};
