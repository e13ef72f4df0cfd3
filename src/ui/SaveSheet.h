#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QObject;
class QWidget;

// The sheet in which the member saves a document (a transcript, messages, a profile) as OpenDocument
// text: it opens in the member's documents folder with a proposed name and the type's extension.
class SaveSheet {
public:
    // Opens the sheet on the window; chosen gets the path the member confirms, while context lives. The
    // sheet goes when it closes.
    static QFileDialog *open(QWidget *window, const QString &proposedName, QObject *context,
                             std::function<void(const QString &path)> chosen);
    // Where the sheet opens: the member's documents folder, or the home folder without one.
    static QString folder();
};
