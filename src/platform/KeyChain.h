#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

// Generic passwords in the user's keyring (the desktop's Secret Service), found by service and
// account. Passwords never go anywhere else: without a Secret Service nothing is stored.
//
// No call waits for the keyring: each returns at once and its answer comes later, on the main
// thread, to a handler that runs only while its context object (when one is given) still lives. A
// keyring that is slow, locked or gone therefore never holds up the caller. Calls are answered in
// the order they were made, so a lookup sees what an earlier store or removal left. Main thread only.
class KeyChain {
public:
    static constexpr quint32 kDefaultMaxPasswordLength = 127;

    // True when the keyring took the request; failures are logged, never with the password.
    using DoneHandler = std::function<void(bool succeeded)>;
    // The stored password, or the empty text when there is none, the keyring fails, or the stored
    // one is longer than maxPasswordLength bytes.
    using PasswordHandler = std::function<void(const QString &password)>;

    // A new accessor, or nullopt when no session bus is known to reach a Secret Service on.
    static std::optional<KeyChain> defaultKeyChain();
    KeyChain() = default;

    // Stores the password in place of every item of the same service and account, whichever
    // program wrote them; an empty password removes them. The earlier items go only once the new one
    // is stored, so a refused store keeps the old password. An empty service or account stores
    // nothing and answers false.
    void setGenericPassword(const QString &password, const QString &forService, const QString &account,
                            QObject *context = nullptr, DoneHandler done = {});
    // The newest item of service and account wins when another program left more than one.
    void genericPasswordForService(const QString &service, const QString &account, QObject *context,
                                   PasswordHandler done) const;
    // Deletes every item of service and account; false only when the keyring failed.
    void removeGenericPasswordForService(const QString &service, const QString &account,
                                         QObject *context = nullptr, DoneHandler done = {});

    quint32 maxPasswordLength() const { return maxPasswordLength_; }
    void setMaxPasswordLength(quint32 length) { maxPasswordLength_ = length; }

private:
    quint32 maxPasswordLength_ = kDefaultMaxPasswordLength;
};
