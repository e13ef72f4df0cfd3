#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// One running instance per user. A later start hands its URLs to the running one over a local
// socket in the user's runtime folder and ends; the running one hands each URL on.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLineBytes = 4096;
    static constexpr qsizetype kMaxConnectionBytes = 64 * 1024;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder, else the temporary folder with the user ID in the name.
    static QString defaultSocketPath();

    // Hands the URLs (possibly none) to a running instance; true when one took them.
    bool handOver(const QStringList &urls, int timeoutMs = 2000) const;
    // Listens for later starts, replacing a socket left behind by an instance that died.
    bool listen();
    bool isListening() const { return server_.isListening(); }

    // A URL from a later start; a later start without URLs asks to be shown instead.
    void setURLHandler(std::function<void(const QString &)> handler) { urlHandler_ = std::move(handler); }
    void setActivationHandler(std::function<void()> handler) { activationHandler_ = std::move(handler); }

private:
    void acceptConnections();

    QString socketPath_;
    QLocalServer server_;
    std::function<void(const QString &)> urlHandler_;
    std::function<void()> activationHandler_;
};
