#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpSocket>

// The service's own connection to its chat server in a member's name: it logs in through the property
// relay with the member's nick and publishes the member's display name, so the others see who speaks,
// makes itself an operator of the server, and then joins rooms, says lines there and kicks members out
// of them, as the service's side asks. What is asked before the server has taken the login waits for
// it.
class ChatOperator : public QObject {
    Q_OBJECT
public:
    // The longest line the chat server takes, its end included.
    static constexpr qsizetype kMaxLineBytes = 512;

    struct Login {
        quint16 port = 0; // the relay's
        QByteArray serverPassword;
        QByteArray nick;
        QString displayName;
        QByteArray operatorName;
        QByteArray operatorPassword;
    };

    explicit ChatOperator(Login login, QObject *parent = nullptr);
    ~ChatOperator() override;

    // Each answers false, sending nothing, when a line it needs would be longer than the server takes.
    bool say(const QByteArray &room, const QString &text);
    bool kick(const QByteArray &room, const QByteArray &nick, const QString &reason);

private:
    bool fits(const QByteArray &line) const { return line.size() + 2 <= kMaxLineBytes; }
    void join(const QByteArray &room);
    void send(const QByteArray &line);
    void read();

    Login login_;
    QTcpSocket socket_;
    QByteArray input_;
    QList<QByteArray> waiting_; // until the server has taken the login
    bool welcomed_ = false;
    QSet<QByteArray> rooms_;
};
