/*
 * Makes Import with a folder selected return that folder instead of opening it.
 */
#include "setup/IconImportSheet.h"

#include <QDir>
#include <QFileInfo>

IconImportSheet::IconImportSheet(QWidget *parent)
    : QFileDialog(parent, tr("Import"), QDir::homePath()) {
    setObjectName(QStringLiteral("importSheet"));
    // The dialog of this program, whose accepting a folder this class decides.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setLabelText(QFileDialog::Accept, tr("Import"));
    setWindowModality(Qt::WindowModal);
}

void IconImportSheet::accept() {
    const QStringList chosen = selectedFiles();
    // Only a single selected folder other than the one being viewed is returned; anything else
    // goes to QFileDialog::accept, which opens folders and accepts files.
    if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir() &&
        QFileInfo(chosen.first()) != QFileInfo(directory().absolutePath())) {
        emit fileSelected(chosen.first());
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}
