/*
 * Keeps a window's geometry under a name in the user defaults. setFrameAutosaveName restores the
 * saved bytes and attaches a child FrameSaver, which writes the geometry again on each move,
 * resize or close of the visible window. The name is also stored as a dynamic property, which
 * frameAutosaveName reads back.
 */
#include "ui/FrameAutosave.h"

#include "platform/UserDefaults.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char kNameProperty[] = "frameAutosaveName";
const QString kSaverName = QStringLiteral("frameAutosaver");

// Saves the frame of the window it watches.
class FrameSaver : public QObject {
public:
    FrameSaver(QWidget *window, QString name)
        : QObject(window)
        , name_(std::move(name)) {
        setObjectName(kSaverName);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Close) {
            // Only a shown window's geometry is written; these events on a hidden window change
            // nothing.
            if (auto *window = qobject_cast<QWidget *>(watched); window && window->isVisible())
                UserDefaults::standardUserDefaults().setObject(window->saveGeometry(), name_);
        }
        return false;
    }

private:
    QString name_;
};

} // namespace

void frameautosave::setFrameAutosaveName(QWidget *window, const QString &name) {
    if (!window) return;
    // The earlier saver is found by its object name and deleted, so calling again replaces it
    // instead of adding a second one.
    delete window->findChild<QObject *>(kSaverName, Qt::FindDirectChildrenOnly);
    setKindName(window, name);
    if (name.isEmpty()) return;
    const QByteArray frame = UserDefaults::standardUserDefaults().dataForKey(name);
    if (!frame.isEmpty()) window->restoreGeometry(frame);
    new FrameSaver(window, name);
}

QString frameautosave::frameAutosaveName(const QWidget *window) {
    return window ? window->property(kNameProperty).toString() : QString();
}

void frameautosave::setKindName(QWidget *window, const QString &name) {
    if (window) window->setProperty(kNameProperty, name);
}

bool frameautosave::hasSavedFrame(const QString &name) {
    return !name.isEmpty() && !UserDefaults::standardUserDefaults().dataForKey(name).isEmpty();
}
