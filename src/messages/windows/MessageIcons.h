#pragma once

#include <QPixmap>
#include <QString>

// The small pictures of the message lists and the viewer, drawn by the program: by name ("Mail_Unread",
// "Mail_Read", "Mail_Read_Replied", "MyPlaceInvite_Unread", "MyPlaceInvite_Read",
// "MyPlaceInvite_Read_Replied", "SystemMessage_Unread", "SystemMessage_Read", "Universal_Audio_Icon",
// "NoQMSelected", "icm"), and the viewer's rating and checking states ("positive_smile", "negative_smile",
// "QMCantRate", "QMUserCheck"). An unknown name gives a null picture.
namespace messageicons {
QPixmap imageNamed(const QString &name);
// The picture shown where a message has none, at the viewer's size.
QImage noPicture();
// The picture a staff member's message carries unless a snapshot replaces it, at the viewer's size.
QImage staffPicture();
} // namespace messageicons
