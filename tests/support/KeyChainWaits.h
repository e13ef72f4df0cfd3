#pragma once

#include "platform/KeyChain.h"
#include "support/EventWait.h"

#include <QObject>
#include <QTest>
#include <optional>

// Waits for the keyring's answers, for tests that set up or check what it holds. nullopt: no answer
// in time (a late answer then goes nowhere: its context is gone).
namespace keychainwaits {
inline constexpr int kAnswerTimeoutMs = kEventWaitMs;

inline std::optional<bool> set(KeyChain keyChain, const QString &password, const QString &service,
                               const QString &account) {
    QObject context;
    std::optional<bool> answer;
    keyChain.setGenericPassword(password, service, account, &context, [&answer](bool ok) { answer = ok; });
    (void)QTest::qWaitFor([&answer] { return answer.has_value(); }, kAnswerTimeoutMs);
    return answer;
}

inline std::optional<bool> remove(KeyChain keyChain, const QString &service, const QString &account) {
    QObject context;
    std::optional<bool> answer;
    keyChain.removeGenericPasswordForService(service, account, &context, [&answer](bool ok) { answer = ok; });
    (void)QTest::qWaitFor([&answer] { return answer.has_value(); }, kAnswerTimeoutMs);
    return answer;
}

inline std::optional<QString> lookup(const KeyChain &keyChain, const QString &service,
                                     const QString &account) {
    QObject context;
    std::optional<QString> answer;
    keyChain.genericPasswordForService(service, account, &context,
                                       [&answer](const QString &password) { answer = password; });
    (void)QTest::qWaitFor([&answer] { return answer.has_value(); }, kAnswerTimeoutMs);
    return answer;
}
} // namespace keychainwaits
