/*
 * Prints a rich-text document on a printer with one-inch margins, either directly or after the
 * platform print dialog. The document is cloned so its page size can be set to the printable width
 * without changing the caller's copy.
 */
#include "ui/DocumentPrinter.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <memory>

bool DocumentPrinter::print(const QTextDocument &document, QPrinter *printer) {
    if (!printer) return false;
    // 72 points make one inch on each side.
    printer->setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    std::unique_ptr<QTextDocument> copy(document.clone());
    // The paint rectangle is the page inside the margins, in device pixels at the printer's
    // resolution, so lines wrap at that width.
    copy->setPageSize(printer->pageLayout().paintRectPixels(printer->resolution()).size());
    copy->print(printer);
    return printer->printerState() != QPrinter::Error;
}

void DocumentPrinter::runPrintPanel(QWidget *window, const QTextDocument &document,
                                    const std::function<void()> &failed) {
    QPrinter printer;
    QPrintDialog dialog(&printer, window);
    // A cancelled dialog returns without calling failed.
    if (dialog.exec() != QDialog::Accepted) return;
    if (!print(document, &printer) && failed) failed();
}
