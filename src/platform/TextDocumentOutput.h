#pragma once

#include <QString>

class QPagedPaintDevice;
class QTextDocument;

// Saving and printing a text document (a transcript, a diagnostic log) the one way the program does.
namespace textdocumentoutput {

// Writes the document as OpenDocument text. It is written beside the file and renamed over it once
// complete, so a failed save leaves what was there; false, with the reason, when it failed.
bool saveAsOpenDocument(const QTextDocument &document, const QString &path, QString *error = nullptr);

// Prints a copy of the document on the device (a printer, a PDF writer) with margins of 72 points
// on every side.
void print(const QTextDocument &document, QPagedPaintDevice *device);

} // namespace textdocumentoutput
