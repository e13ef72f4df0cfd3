#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPalette>

class QWidget;

// Keeps a widget's fixed text colours readable on what is painted behind it (see
// readablecolors::backgroundBehind): the background is found again whenever the widget is shown, moved to
// other parents or given another look or style, and each kept colour is made readable on it. One keeper
// per widget, its child.
class ReadableTextKeeper : public QObject {
    Q_OBJECT
public:
    // The widget's keeper, made on first use.
    static ReadableTextKeeper &of(QWidget &widget);

    // Keeps the role's colour readable: the given colour, or for an invalid one the colour the palette
    // gives the role.
    void keep(QPalette::ColorRole role, const QColor &color);
    // What was found painted behind the widget when it was last judged.
    QColor background() const { return background_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ReadableTextKeeper(QWidget &widget);
    void judgeSoon();
    void judge();
    void apply();

    QWidget &widget_;
    QColor background_;
    QHash<QPalette::ColorRole, QColor> kept_;
    bool applying_ = false; // the palette change that follows is the keeper's own
    bool judging_ = false;  // a judgement is on its way
};
