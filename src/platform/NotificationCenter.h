#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

// A posted named notification: the poster (may be null) and a user-info record.
struct Notification {
    QString name;
    QObject *object = nullptr;
    QVariantMap userInfo;
};

// Synchronous named notifications. An observer is removed automatically when it is destroyed.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // name empty: every name; object null: any poster. An observer of one poster hears nothing more once
    // that poster is destroyed. Observers added while a notification is delivered do not receive it.
    void addObserver(QObject *observer, const QString &name, QObject *object, Handler handler);
    void removeObserver(QObject *observer);
    void removeObserver(QObject *observer, const QString &name);
    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Entry {
        QPointer<QObject> observer;
        const QObject *rawObserver = nullptr;
        QString name;
        QPointer<QObject> object;
        const QObject *rawObject = nullptr; // the poster to match; its QPointer says whether it still lives
        bool anyObject = true;
        Handler handler;
        quint64 id = 0;
    };
    std::vector<Entry> entries_;
    quint64 nextId_ = 1;
};
