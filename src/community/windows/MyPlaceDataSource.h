#pragma once

#include "community/windows/ChatParticipantsDataSource.h"

#include <QPixmap>

// The participant table of a MyPlace room: whether each member sends video and audio, the member's state
// and name; the owner's row bold, the row of the member spoken to privately red, in the member's list
// font size.
class MyPlaceDataSource : public ChatParticipantsDataSource {
    Q_OBJECT
public:
    static inline const QString hasVideoColumn = QStringLiteral("hasVideo");
    static inline const QString hasAudioColumn = QStringLiteral("hasAudio");
    static inline const QString userStateColumn = QStringLiteral("userState");

    explicit MyPlaceDataSource(Records &participants);
    static std::unique_ptr<ChatParticipantsDataSource> make(Records &participants);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The state icon of a state letter's character code: away, invisible, do not disturb, else online.
    static QString stateImageName(int code);
    // The font size of the rows; 0: the table's own.
    void setFontSize(qreal size) { fontSize_ = size; }

private:
    qreal fontSize_ = 0;
};
