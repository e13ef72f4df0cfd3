#pragma once

#include <QByteArray>
#include <QString>

// Points the program's connections to the sound server at another one for the scope's length.
class ScopedServerAddress {
public:
    explicit ScopedServerAddress(const QString &address);
    ~ScopedServerAddress();
    ScopedServerAddress(const ScopedServerAddress &) = delete;
    ScopedServerAddress &operator=(const ScopedServerAddress &) = delete;

private:
    QByteArray saved_;
    bool had_;
};
