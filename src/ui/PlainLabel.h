#pragma once

#include <QLabel>

// A label whose text shows as written: plain text, never markup, so that names, subjects and lines of
// other members can go in it. Every label the program makes in code is one; the labels of interface
// files are made plain as the files load.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};
