#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

class ReadableTextKeeper;

// The step list of an assistant: one 24-point row per step title, the current step in white with
// its bullet, the others in dark blue without; each title made readable on what is painted behind the
// list (the box it sits in), found again whenever the list shows.
class BulletStepsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    // The colour of the box an assistant sets the list in: a deep blue, on which the current step's white
    // reads as it is and the others' dark blue, made lighter to read there, stays well apart from it.
    static inline const QColor kBoxColor{18, 34, 61};

    explicit BulletStepsView(QWidget *parent = nullptr);

    void setItems(const QStringList &items) { items_ = items; }
    const QStringList &items() const { return items_; }
    void setSelectedIndex(quint32 index);
    quint32 selectedIndex() const { return selectedIndex_; }
    void next();
    void previous();

    QRect rowRect(int row) const;
    // The opacity of the bullet and the title colour of a row, as styled and as drawn.
    qreal bulletOpacity(int row) const { return quint32(row) == selectedIndex_ ? 1.0 : 0.0; }
    QColor titleColor(int row) const;
    QColor shownTitleColor(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawBulletAtRect(QPainter &painter, const QRect &row, bool isSelected) const;
    void drawTextString(QPainter &painter, const QString &text, const QRect &row, bool isSelected) const;

    QStringList items_;
    quint32 selectedIndex_ = 0;
    QColor selectedColor_;
    QColor normalColor_;
    QFont font_;
    const ReadableTextKeeper &keeper_; // a child: finds what is painted behind the list
};
