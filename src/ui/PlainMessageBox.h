#pragma once

#include <QMessageBox>

// A message box whose texts show as written: its text and informative text are plain text and open no
// links, whatever they hold, so that names and messages from outside can go in them. Every message box
// of the program is one.
class PlainMessageBox : public QMessageBox {
public:
    explicit PlainMessageBox(QWidget *parent = nullptr);
    PlainMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
                    QWidget *parent = nullptr);

    // The smaller text under the main one, plain. (QMessageBox's own informative text guesses at markup
    // and opens the links it finds.)
    void setDetails(const QString &text);

private:
    void makeLabelsPlain();
};
