/*
 * Loads an interface file from the resources, using a PlainUiLoader unless the caller passes a
 * loader, then makes its labels plain text. A missing file or failed load logs, beeps and returns
 * nullptr.
 */
#include "platform/windows/InterfaceLoader.h"

#include "platform/Log.h"
#include "platform/windows/PlainUiLoader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

QWidget *InterfaceLoader::load(const QString &name, QWidget *parent, QUiLoader *loader) {
    QWidget *widget = nullptr;
    QFile file(resourcePath(name));
    if (file.open(QIODevice::ReadOnly)) {
        // The default loader is built only after the file opens, so no loader is made for a
        // missing file.
        PlainUiLoader defaultLoader;
        QUiLoader &ui = loader ? *loader : defaultLoader;
        // Pictures named in a file are found next to it in the resources.
        ui.setWorkingDirectory(QDir(QStringLiteral(":/ui")));
        widget = ui.load(&file, parent);
        // The loader's own error is logged here, and the generic failure line below is logged too.
        if (!widget) Log::line(QStringLiteral("[UI]"), ui.errorString());
    }
    if (widget) makeLabelsPlain(widget);
    if (!widget) {
        Log::line(QStringLiteral("Failed to load %1.ui").arg(name));
        QApplication::beep();
    }
    return widget;
}

void InterfaceLoader::makeLabelsPlain(QWidget *root) {
    QList<QLabel *> labels = root->findChildren<QLabel *>();
    // findChildren skips root itself, so a root that is itself a label is added here.
    if (auto *label = qobject_cast<QLabel *>(root)) labels.append(label);
    // A label left to guess would read markup in whatever text it is given later.
    for (QLabel *label : std::as_const(labels))
        if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
}

void InterfaceLoader::logMissingOutlet(const QObject *root, const QString &objectName) {
    // A null root is logged as "nothing".
    Log::line(QStringLiteral("[UI]"),
              QStringLiteral("%1 has no outlet \"%2\"")
                  .arg(root ? root->objectName() : QStringLiteral("nothing"), objectName));
}
