#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

class QUiLoader;

// Loads the interface file resources/ui/<name>.ui, compiled into the Qt resources as ":/ui/<name>.ui".
// Widget object names in the file are the controller's outlet names. Its labels show plain text, names
// and messages from outside included, unless the file asks for rich text.
class InterfaceLoader {
public:
    // The file's top widget, owned by parent. A missing or unreadable file logs "Failed to load <name>.ui",
    // beeps and answers nullptr. A custom loader (a PlainUiLoader, so no designer plug-in is loaded) may
    // create the program's own widget classes.
    static QWidget *load(const QString &name, QWidget *parent, QUiLoader *loader = nullptr);
    // A top-level window owned by the caller.
    static std::unique_ptr<QWidget> load(const QString &name) {
        return std::unique_ptr<QWidget>(load(name, nullptr));
    }

    // The descendant of root with this object name and type; nullptr (logged) when the file lacks it.
    template <typename T = QWidget> static T *outlet(const QObject *root, const QString &objectName) {
        T *found = root ? root->findChild<T *>(objectName) : nullptr;
        if (!found) logMissingOutlet(root, objectName);
        return found;
    }

    static QString resourcePath(const QString &name) {
        return QStringLiteral(":/ui/") + name + QStringLiteral(".ui");
    }

private:
    static void makeLabelsPlain(QWidget *root);
    static void logMissingOutlet(const QObject *root, const QString &objectName);
};
