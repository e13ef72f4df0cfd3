#include "messages/QMManager.h"

#include "messages/Database.h"

QMManager::QMManager(qint32, const QString &, const QString &) {}
QMManager::~QMManager() = default;
bool QMManager::addMessage(QVariantMap &, bool) {
    return false;
}
bool QMManager::updateMessage(const QVariantMap &) {
    return false;
}
bool QMManager::deleteMessage(const QVariantMap &) {
    return false;
}
std::optional<QString> QMManager::getTextForMessage(const QVariantMap &) {
    return std::nullopt;
}
std::optional<QByteArray> QMManager::getImageForMessage(const QVariantMap &) {
    return std::nullopt;
}
std::optional<QByteArray> QMManager::getAudioForMessage(const QVariantMap &) {
    return std::nullopt;
}
