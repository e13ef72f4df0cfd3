#pragma once

#include <QString>
#include <optional>

// Generic passwords in the user's keyring (the desktop's Secret Service), found by service and
// account. Passwords never go anywhere else: without a Secret Service nothing is stored. Main
// thread only; each call waits for the keyring's answer.
class KeyChain {
public:
    static constexpr quint32 kDefaultMaxPasswordLength = 127;

    // A new accessor, or nullopt when no Secret Service can be reached on the session bus.
    static std::optional<KeyChain> defaultKeyChain();
    KeyChain() = default;

    // Stores the password, replacing an item of the same service and account in one step; an empty
    // password removes the item. False (logged, never with the password) when the keyring refused
    // or could not be reached; an empty service or account stores nothing and answers false.
    bool setGenericPassword(const QString &password, const QString &forService, const QString &account);
    // The stored password, or the empty text when there is none, the keyring fails, or the stored
    // one is longer than maxPasswordLength bytes.
    QString genericPasswordForService(const QString &service, const QString &account) const;
    // Deletes the item if there is one; false only when the keyring failed.
    bool removeGenericPasswordForService(const QString &service, const QString &account);

    quint32 maxPasswordLength() const { return maxPasswordLength_; }
    void setMaxPasswordLength(quint32 length) { maxPasswordLength_ = length; }

private:
    quint32 maxPasswordLength_ = kDefaultMaxPasswordLength;
};
