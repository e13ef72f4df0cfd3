/*
 * Opens a window-modal file dialog over the given window that lists every picture format Qt can
 * read and starts in the home folder's Pictures folder; it deletes itself when closed.
 */
#include "setup/PictureImportSheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

void PictureImportSheet::open(QWidget *window, QObject *context,
                              std::function<void(const QString &path)> chosen) {
    QStringList patterns;
    // Each format becomes a pattern, so "png" and "jpg" give the filter "Pictures (*.png *.jpg)".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const auto tr = [](const char *text) { return QCoreApplication::translate("PictureImportSheet", text); };
    auto *sheet = new QFileDialog(window, tr("Import"), QDir::home().filePath(QStringLiteral("Pictures")),
                                  tr("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    sheet->setObjectName(QStringLiteral("importSheet"));
    sheet->setFileMode(QFileDialog::ExistingFile);
    sheet->setLabelText(QFileDialog::Accept, tr("Import"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Tied to context: once context is destroyed, a later choice runs nothing.
    QObject::connect(sheet, &QFileDialog::fileSelected, context, std::move(chosen));
    sheet->open();
}
