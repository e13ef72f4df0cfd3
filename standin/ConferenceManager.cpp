#include "standin/ConferenceManager.h"

#include "standin/ConnectionServer.h"
#include "standin/RequestLog.h"

#include <QJsonObject>
#include <QTcpSocket>

namespace {
const QString kServer = QStringLiteral("conference");
constexpr qsizetype kMaxRequestBytes = 4096;
} // namespace

ConferenceManager::ConferenceManager(RequestLog &log, QObject *parent)
    : QObject(parent)
    , log_(log)
    , connections_(new ConnectionServer(
          [this](QTcpSocket *socket, QByteArray &input) { readFrom(socket, input); }, this)) {}

ConferenceManager::~ConferenceManager() = default;

bool ConferenceManager::listen(quint16 port) {
    return connections_->listen(port);
}

quint16 ConferenceManager::port() const {
    return connections_->port();
}

QString ConferenceManager::errorString() const {
    return connections_->errorString();
}

void ConferenceManager::readFrom(QTcpSocket *socket, QByteArray &input) {
    input += socket->readAll();
    const qsizetype end = input.indexOf("<E>");
    // Without "<E>" the bytes stay buffered, and the connection is aborted once they pass
    // kMaxRequestBytes.
    if (end < 0) {
        if (input.size() > kMaxRequestBytes) socket->abort();
        return;
    }
    const QByteArray request = input.left(end);
    // Anything after "<E>" is dropped, since answer closes the connection after one request.
    input.clear();
    answer(socket, request);
}

void ConferenceManager::answer(QTcpSocket *socket, const QByteArray &request) {
    const QList<QByteArray> fields = request.split(';');
    QJsonObject entry{{QStringLiteral("request"), QString::fromUtf8(request)}};
    // "RCN;1.1;42;addr" splits into four fields. Fewer fields, or a first field other than "RCN",
    // gets no reply at all.
    if (fields.size() < 4 || fields.at(0) != "RCN") {
        log_.write(kServer, QStringLiteral("refused"), entry);
        socket->disconnectFromHost();
        return;
    }
    // A third field that is not a number gives toInt() 0, so the node is made for user ID 0.
    auto node = std::make_unique<RelayNode>(fields.at(2).toInt(), log_);
    if (!available_ || !node->listen()) {
        log_.write(kServer, QStringLiteral("noService"), entry);
        socket->write("NSV<E>");
    } else {
        entry.insert(QStringLiteral("nodePort"), node->port());
        entry.insert(QStringLiteral("userID"), fields.at(2).toInt());
        log_.write(kServer, QStringLiteral("node"), entry);
        socket->write("RCN;127.0.0.1;" + QByteArray::number(node->port()) + "<E>");
        // Only a listening node is kept, and it outlives the connection that asked for it. A
        // refused one is destroyed at the end of this scope.
        nodes_.push_back(std::move(node));
    }
    socket->disconnectFromHost();
}
