#pragma once

#include "ui/CutTextTip.h"

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QUrl>
#include <optional>

// A button drawn as a link: its title in the link colour (the highlight colour while pressed),
// the hand cursor over it, and a click that opens its address in the default browser unless the
// button has a receiver of its own. configAsURLLink fits the button to its title, keeping the
// centre of a centred button and the right edge of a right-aligned one. In a layout it asks for no more
// room than a short title needs, so that a long title from outside (a place's name, a homepage) never
// widens its window, and shows what does not fit cut off with an ellipsis, the whole title in its tool tip
// while it is cut.
class HyperlinkButton : public QPushButton {
    Q_OBJECT
public:
    // The widest it asks to be in a layout, and the least it needs, in average characters of its font.
    static constexpr int kWidestHintCharacters = 64;
    static constexpr int kNarrowestCharacters = 4;
    // The most characters of the title measured or drawn: more than any screen shows on one line.
    static constexpr qsizetype kMostDrawnCharacters = 1024;

    explicit HyperlinkButton(QWidget *parent = nullptr);

    void awakeFromNib();

    void setTextColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setLinkFont(const QFont &font);
    void setFontSize(qreal size);
    void setMaxWidth(int width) { maxWidth_ = width; } // applies at the next configAsURLLink; 0: none
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }

    const QColor &textColor() const { return textColor_; }
    const QColor &highlightColor() const { return highlightColor_; }
    Qt::Alignment alignment() const { return alignment_; }

    // The stored address, else the title read as one (empty when the title is no address).
    QUrl url() const;
    void setUrl(const QUrl &url) { url_ = url; }
    void setTitleAsLink(const QString &title);

    void configAsURLLink();
    // The width that fits the title (its first kMostDrawnCharacters), before any maxWidth.
    int fittedWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Opens url() in the default browser; nothing for a title that is no address.
    bool gotoURL();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont linkFont() const;
    int fittedHeight() const;
    // The fitted width, but at most the given number of average characters and the maximum width.
    QSize hintFor(int characters) const;

    QColor textColor_;
    QColor highlightColor_;
    std::optional<QFont> font_;
    qreal fontSize_;
    QUrl url_;
    int maxWidth_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    CutTextTip tip_;
};
