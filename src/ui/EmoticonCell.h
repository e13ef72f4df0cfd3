#pragma once

#include <QToolButton>

// A cell of the emoticon picker: its title is the text form it inserts. While the pointer is inside it
// draws a rounded highlight behind itself and tells the picker ("enterEmoticon", "exitEmoticon").
class EmoticonCell : public QToolButton {
    Q_OBJECT
public:
    explicit EmoticonCell(QWidget *parent = nullptr);

    bool drawBorder() const { return drawBorder_; }
    void setDrawBorder(bool drawBorder);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool drawBorder_ = false;
};
