#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "ui/HyperlinkButton.h"

// The member's own ratings in the main window's top-right corner: a link to the ratings help page, the
// count of positive ratings beside its icon, the picture of the rating level and the overall rating,
// laid out from the right; after an increase pushed by the service the increase shows as "+n" and fades
// out over about 4 seconds. Numbers are written with the member's thousand separator. The count shown
// is kept as a number, so an increase never depends on how it was written. Main thread only.
class RatingsOverlay : public QWidget {
    Q_OBJECT
public:
    struct Collaborators {
        std::function<QString(const QString &pageKey)> getURL; // the service's pages (required)
    };
    static constexpr int kFadeIntervalMs = 200;
    static constexpr double kFadeStep = 0.05;
    static constexpr int kTopInset = 2;   // below the window's top edge
    static constexpr int kRightInset = 5; // in from its right edge, once the window was resized

    RatingsOverlay(QWidget *window, Collaborators collaborators);

    // Shows the three ratings of the own profile; nothing when one is missing. An increase shows only
    // for a change the service reported (showChange), never at the first fill of a session.
    void updateRatings(const QVariantMap &profile, bool showChange);
    void setupRating(int level, int positive, int overall, bool showChange);
    void fadeOutRatingChange();
    // Flush with the window's right edge, as at the first show of a session.
    void placeAtStart();
    // Follows a resize of the window while shown.
    void frameChanged();
    // Starts a new session: nothing is shown as counted yet.
    void reset();

    HyperlinkButton *myRatingsLink() const { return myRatingsLink_; }
    QLabel *positiveRatingTextField() const { return positiveRatingTextField_; }
    QLabel *overallRatingTextField() const { return overallRatingTextField_; }
    QLabel *ratingImageView() const { return ratingImageView_; }
    QLabel *ratingChangeTextField() const { return ratingChangeTextField_; }
    // The alpha of the increase's colour; the fade timer runs while it is counted down.
    double changeAlpha() const { return changeAlpha_; }
    bool isFading() const { return fadeTimer_.isActive(); }
    QString imageName() const { return imageName_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *makeLabel(const char *name);
    void layOutFromRight();
    void setChangeAlpha(double alpha);
    static QString formatted(int number);

    Collaborators collaborators_;
    // Children of the overlay, which live as long as it does.
    HyperlinkButton *myRatingsLink_ = nullptr;
    QLabel *ratePositiveImageView_ = nullptr;
    QLabel *positiveRatingTextField_ = nullptr;
    QLabel *ratingImageView_ = nullptr;
    QLabel *overallRatingTextField_ = nullptr;
    QLabel *ratingChangeTextField_ = nullptr;
    QTimer fadeTimer_;
    int shownPositive_ = 0; // the count shown, 0 while none is
    double changeAlpha_ = 0;
    QString imageName_;
};
