/*
 * Opens a window-modal save dialog for OpenDocument text in the documents folder, or the home
 * folder when that is unusable, with the proposed name plus ".odt". The dialog deletes itself on
 * close. The confirmed path reaches the callback through fileSelected, and the callback is tied to
 * context, so it stops once context is destroyed.
 */
#include "ui/SaveSheet.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QFileDialog *SaveSheet::open(QWidget *window, const QString &proposedName, QObject *context,
                             std::function<void(const QString &path)> chosen) {
    auto *sheet = new QFileDialog(window, QObject::tr("Save"),
                                  QDir(folder()).filePath(proposedName + QStringLiteral(".odt")),
                                  QObject::tr("OpenDocument text (*.odt)"));
    sheet->setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without a suffix gets one: "notes" becomes "notes.odt".
    sheet->setDefaultSuffix(QStringLiteral("odt"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QObject::connect(sheet, &QFileDialog::fileSelected, context, std::move(chosen));
    // open() returns at once, unlike exec(), so the caller gets the pointer while the dialog is
    // still showing.
    sheet->open();
    return sheet;
}

QString SaveSheet::folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty location, or one that is not an existing folder, falls back to home.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}
