#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <optional>

class AccountBook;
class QJsonObject;
class QJsonValue;
class QTcpServer;
class QTcpSocket;
class RequestLog;

// The community directory server on 127.0.0.1: members log in with their directory details, get a
// welcome text and the compressed list of the listed members, and get the list again whenever someone
// logs in or leaves. Pings are answered by nothing; the client's own watchdog is what this serves.
class DirectoryServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    // The most servers one list the control sends may name, and the most bytes the list may take.
    static constexpr qsizetype kMaxServers = 64;
    static constexpr qsizetype kMaxServerListBytes = 1024 * 1024;
    static inline const QString kName = QStringLiteral("Stand-in Lobby");

    DirectoryServer(const AccountBook &accounts, RequestLog &log, QObject *parent = nullptr);
    ~DirectoryServer() override;

    bool listen(quint16 port); // 0: a free port
    bool isListening() const;
    quint16 port() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString errorString() const;

    // The list as the server sends it: "LSC;", the counts, the zlib stream and "<ET>".
    QByteArray listMessage() const;
    // A change on the server's side (ControlInput::textOf for each text): {"welcome": text} sets the text
    // INT answers from then on; {"send": "MSG", "CUI" or "RDM", "note": text} sends every member logged
    // in a server message, a change of its details (as it gave them, with the note) or a move to this
    // same server (with the note); {"servers": [{"address": ..., "port": n, "description": text}...]}
    // sends every member logged in that list of directory servers ("VCL"). Answers the reason when it
    // cannot be made.
    std::optional<QString> control(const QJsonObject &command);

private:
    // A member who logged in on a connection.
    struct Entry {
        qint32 userID = 0;
        QByteArray details; // the name, location and comment it logged in with, each followed by ";"
        QByteArray record;  // the member's ten fields, each followed by ";"
        bool listed = false;
    };

    void accept();
    void readFrom(QTcpSocket *socket);
    void closed(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &message);
    void login(QTcpSocket *socket, const QList<QByteArray> &fields);
    void sendListToAll();
    std::optional<QString> sendServers(const QJsonValue &servers);

    const AccountBook &accounts_;
    RequestLog &log_;
    QTcpServer *server_ = nullptr;
    std::map<QTcpSocket *, QByteArray> input_;
    std::map<QTcpSocket *, Entry> members_;
    QString welcome_ = QStringLiteral("Welcome to the %1.").arg(kName);
};
