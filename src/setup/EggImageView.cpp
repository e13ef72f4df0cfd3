/*
 * Passes each click to QLabel first, then posts the notification only when Control, Alt and Meta
 * are all held; masking with all lets extra modifiers such as Shift still match.
 */
#include "setup/EggImageView.h"

#include "platform/NotificationCenter.h"

#include <QMouseEvent>

EggImageView::EggImageView(QWidget *parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void EggImageView::mousePressEvent(QMouseEvent *event) {
    QLabel::mousePressEvent(event);
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event->modifiers() & all) == all)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kShowEasterEggNotification), this);
}
