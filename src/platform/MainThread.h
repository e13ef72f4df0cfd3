#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <utility>

namespace mainthread {
// Runs fn on the main thread's event loop; dropped if receiver is destroyed first.
template <typename Fn> void perform(QObject *receiver, Fn &&fn) {
    QMetaObject::invokeMethod(receiver, std::forward<Fn>(fn), Qt::QueuedConnection);
}
// Runs fn on the main thread, tied to the application object.
template <typename Fn> void perform(Fn &&fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Fn>(fn), Qt::QueuedConnection);
}
} // namespace mainthread
