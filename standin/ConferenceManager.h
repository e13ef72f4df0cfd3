#pragma once

#include "standin/RelayNode.h"

#include <QObject>
#include <memory>
#include <vector>

class ConnectionServer;
class QTcpSocket;
class RequestLog;

// The stand-in conference manager on 127.0.0.1: a member asks for a relay node ("RCN;1.1;<user ID>;
// <address><E>") and gets a new node of its own ("RCN;127.0.0.1;<port><E>"), or "NSV<E>" while no
// service is offered.
class ConferenceManager : public QObject {
    Q_OBJECT
public:
    explicit ConferenceManager(RequestLog &log, QObject *parent = nullptr);
    ~ConferenceManager() override;

    bool listen(quint16 port); // 0: a free port
    quint16 port() const;
    QString errorString() const;
    void setServiceAvailable(bool available) { available_ = available; }

private:
    void readFrom(QTcpSocket *socket, QByteArray &input);
    void answer(QTcpSocket *socket, const QByteArray &request);

    RequestLog &log_;
    ConnectionServer *connections_;
    std::vector<std::unique_ptr<RelayNode>> nodes_;
    bool available_ = true;
};
