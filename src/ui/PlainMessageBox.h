#pragma once

#include <QMessageBox>

// A message box whose texts show as written: its text and informative text are plain text and open no
// links, whatever they hold, so that names and messages from outside can go in them. Every message box
// of the program is one. Its texts may break inside a word too long for a line (a message from outside
// of one long word), so that such a word neither widens the box nor runs out of it.
class PlainMessageBox : public QMessageBox {
public:
    // The longest run without a blank that is shown unbroken, in characters: longer than any address
    // the program itself shows.
    static constexpr qsizetype kLongestUnbrokenRun = 120;

    explicit PlainMessageBox(QWidget *parent = nullptr);
    PlainMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
                    QWidget *parent = nullptr);

    // The smaller text under the main one, plain. (QMessageBox's own informative text guesses at markup
    // and opens the links it finds.)
    void setDetails(const QString &text);
    // The text with a zero-width space, where a line may break, after every kLongestUnbrokenRun
    // characters of a run without a blank; a text without such runs stays as it is.
    static QString breakableAnywhere(const QString &text);

private:
    void makeLabelsPlain();
};
