#pragma once

#include <QRect>

// Where the video-chat pane puts the remote video's container and the chat area for the number of
// participants and the zoom setting. The rules are written for a bottom-left origin (y grows upwards);
// this class takes and answers the pane's own top-left rectangles and converts in one place. Whole
// points throughout.
class VideoChatZoomLayout {
public:
    struct Input {
        int paneWidth = 0;
        int paneHeight = 0;
        QRect participants;     // the column of slot controls
        QRect initialContainer; // the container's frame when the pane was made
        QRect chat;             // the chat area as it is now (its bottom edge stays)
        int participantsCount = 0;
        bool zoom = false;
    };
    struct Result {
        QRect container;
        QRect chat;
        int unit = 4; // the width of one 4:3 picture per 3 points of height: 8 for two side by side
    };

    static Result layout(const Input &input);
    // The same rectangle measured from the other vertical edge of a pane of that height; its own inverse.
    static QRect flipped(const QRect &rect, int paneHeight);

private:
    static Result zoomed(const Input &bottomUp, int unit);
    static Result unzoomed(const Input &bottomUp, int unit);
};
