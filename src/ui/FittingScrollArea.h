#pragma once

#include <QScrollArea>

// A scroll area that asks for the whole size of what it holds, up to a bound its window gives it: a
// window sized to it shows all of its contents where the screen has room for them, and scrolls them
// where it has not. (A plain scroll area asks for a size of a few dozen lines, whatever it holds.)
class FittingScrollArea : public QScrollArea {
public:
    explicit FittingScrollArea(QWidget *parent = nullptr);

    // The most the area asks for, its scroll bars included; unbounded at first.
    void setMostSize(QSize size);
    QSize mostSize() const { return most_; }
    // The size the area asks for: the contents' with the frame, or the bound with the scroll bars the
    // cut contents need.
    static QSize fitted(QSize whole, QSize most, QSize scrollBars);

    QSize sizeHint() const override;

private:
    QSize most_;
};
