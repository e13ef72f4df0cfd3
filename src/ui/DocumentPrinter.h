#pragma once

#include <functional>

class QPrinter;
class QTextDocument;
class QWidget;

// Prints styled text the way every transcript and profile of the program prints: margins of 72 points
// on all four sides, the text as wide as the paper between them.
class DocumentPrinter {
public:
    // False when the printer reported an error (a file it could not write, a queue that refused).
    static bool print(const QTextDocument &document, QPrinter *printer);
    // Shows the print panel over window and prints the document once the member confirms; failed is
    // called when that printing fails.
    static void runPrintPanel(QWidget *window, const QTextDocument &document,
                              const std::function<void()> &failed);
};
