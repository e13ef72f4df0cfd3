#pragma once

#include "platform/TCPSocket.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

// How the call's socket clients (peer links, relay node links, the conference manager client) begin:
// shared so that letting the last share go frees the client only when the current event is over, since
// a handler that let it go may still return into it; and connected with a time-out, where a connect that
// fails at once is told from the event loop, so the caller finishes its own set-up first.
class LinkStart {
public:
    template <typename Client> static std::shared_ptr<Client> share(Client *client) {
        return std::shared_ptr<Client>(client, [](Client *released) {
            if constexpr (requires { released->close(); })
                released->close(); // the socket closes at once, the object goes later
            if (QCoreApplication::instance())
                released->deleteLater();
            else
                delete released;
        });
    }

    // False when the connect failed at once; failed then runs from the event loop, while the client is
    // still held.
    template <typename Client, typename Failed>
    static bool connect(const std::shared_ptr<Client> &client, TCPSocket &socket, const QString &host,
                        quint16 port, double timeoutSeconds, Failed failed) {
        if (socket.connectToHost(host, port, timeoutSeconds)) return true;
        QTimer::singleShot(0, client.get(), [weak = std::weak_ptr<Client>(client), failed] {
            if (const auto held = weak.lock()) failed(*held);
        });
        return false;
    }
};
