/*
 * Builds the overlay's six child views, keeps the own ratings in them, and keeps the overlay at
 * the window's top-right corner. updateRatings checks the profile and passes to setupRating, which
 * writes the numbers, starts the "+n" fade and lays the views out from the right. The fade timer
 * lowers the change field's alpha until it is cleared. An event filter on the window moves the
 * overlay after each resize.
 */
#include "mainwindow/RatingsOverlay.h"

#include "foundation/ColorExtensions.h"
#include "mainwindow/PalsDataSource.h"
#include "session/ProfileKeys.h"
#include "ui/HyperlinkButton.h"
#include "ui/PlainLabel.h"
#include "ui/RatingPictures.h"
#include "ui/ReadableColors.h"

#include <QEvent>
#include <QLocale>
#include <QResizeEvent>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {
const QSize kOverlaySize(300, 20);
constexpr int kRowY = 2;
constexpr int kRowHeight = 16;
constexpr int kChangeWidth = 40;
constexpr int kIconSize = 14;
constexpr int kRatingPictureSize = 16; // the rating pictures are 16 x 16
constexpr double kAlphaSlack = 1e-9;   // steps of 0.05 do not add up exactly
} // namespace

RatingsOverlay::RatingsOverlay(QWidget *window, Collaborators collaborators)
    : QWidget(window)
    , collaborators_(std::move(collaborators)) {
    // placeAtStart and frameChanged use parentWidget() unchecked, and setupRating calls getURL
    // unchecked, so both are required here.
    if (!window || !collaborators_.getURL) throw std::invalid_argument("RatingsOverlay needs its window");
    setObjectName(QStringLiteral("overlayWindow"));
    resize(kOverlaySize);
    // Draws nothing itself: only its views show over the window.
    setAttribute(Qt::WA_TranslucentBackground);
    // Each view starts at x 0; layOutFromRight places all of them except the change field.
    auto *link = new HyperlinkButton(this);
    link->setObjectName(QStringLiteral("myRatingsLink"));
    link->setGeometry(0, kRowY, 60, kRowHeight);
    link->setTitleAsLink(tr("My Ratings"));
    myRatingsLink_ = link;
    ratePositiveImageView_ = makeLabel("ratePositiveImageView");
    ratePositiveImageView_->setPixmap(PalsDataSource::imageNamed(QStringLiteral("RatePositive")));
    ratePositiveImageView_->resize(kIconSize, kRowHeight);
    positiveRatingTextField_ = makeLabel("positiveRatingTextField");
    ratingImageView_ = makeLabel("ratingImageView");
    ratingImageView_->resize(kRatingPictureSize, kRowHeight);
    overallRatingTextField_ = makeLabel("overallRatingTextField");
    ratingChangeTextField_ = makeLabel("ratingChangeTextField");
    // The change field is pinned to the overlay's right edge and anchors the whole layout.
    ratingChangeTextField_->setGeometry(width() - kChangeWidth, kRowY, kChangeWidth, kRowHeight);
    // The timer only starts in setupRating when a change is shown.
    fadeTimer_.setInterval(kFadeIntervalMs);
    connect(&fadeTimer_, &QTimer::timeout, this, &RatingsOverlay::fadeOutRatingChange);
    window->installEventFilter(this);
    // The overlay stays hidden until placeAtStart.
    hide();
}

QLabel *RatingsOverlay::makeLabel(const char *name) {
    auto *label = new PlainLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(0, kRowY);
    return label;
}

// Group separators are forced on even where the locale omits them, so 12345 becomes "12,345" in an
// English locale.
QString RatingsOverlay::formatted(int number) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(number);
}

// A value that is present but not a number becomes 0 through toInt.
void RatingsOverlay::updateRatings(const QVariantMap &profile, bool showChange) {
    if (!profile.contains(profilekeys::ratingLevel) || !profile.contains(profilekeys::positiveRating) ||
        !profile.contains(profilekeys::overallRating))
        return;
    setupRating(profile.value(profilekeys::ratingLevel).toInt(),
                profile.value(profilekeys::positiveRating).toInt(),
                profile.value(profilekeys::overallRating).toInt(), showChange);
}

void RatingsOverlay::setupRating(int level, int positive, int overall, bool showChange) {
    myRatingsLink_->setUrl(QUrl(collaborators_.getURL(QStringLiteral("UserRatingHelp"))));
    // previous is the count shown before; for example, 10 then 13 gives "+3". No increase leaves
    // the field empty, but the alpha is still reset and the timer still runs.
    const int previous = std::exchange(shownPositive_, positive);
    positiveRatingTextField_->setText(formatted(positive));
    overallRatingTextField_->setText(formatted(overall));
    readablecolors::setWindowText(*positiveRatingTextField_,
                                  positive != 0 ? colorextensions::aquaGreenTextColor().toQColor()
                                                : this->palette().color(QPalette::WindowText));
    ratingChangeTextField_->clear();
    if (showChange) {
        if (previous < positive)
            ratingChangeTextField_->setText(QStringLiteral("+%1").arg(positive - previous));
        setChangeAlpha(1.0);
        fadeTimer_.start();
    }
    layOutFromRight();
    // An unknown level gives an empty name and keeps the previous picture and imageName_.
    if (const QString name = ratingpictures::ratingAsString(level); !name.isEmpty()) {
        ratingImageView_->setPixmap(PalsDataSource::imageNamed(name));
        imageName_ = name;
    }
    update();
}

// Each view keeps its row; from the change field leftward each is placed by the one to its right.
void RatingsOverlay::layOutFromRight() {
    // Sets the view's right edge gap pixels left of rightX and keeps its y.
    const auto fitLeftOf = [](QWidget *view, int rightX, int gap) {
        view->move(rightX - gap - view->width(), view->y());
    };
    // Text fields take their text's width before being placed, so longer numbers push the views to
    // their left further left.
    overallRatingTextField_->resize(overallRatingTextField_->sizeHint().width(), kRowHeight);
    fitLeftOf(overallRatingTextField_, ratingChangeTextField_->x(), 2);
    fitLeftOf(ratingImageView_, overallRatingTextField_->x(), 3);
    positiveRatingTextField_->resize(positiveRatingTextField_->sizeHint().width(), kRowHeight);
    fitLeftOf(positiveRatingTextField_, ratingImageView_->x(), 12);
    fitLeftOf(ratePositiveImageView_, positiveRatingTextField_->x(), 3);
    fitLeftOf(myRatingsLink_, ratePositiveImageView_->x(), 6);
    // Large counts or a large font need more room than the overlay has: it grows leftward, keeping its
    // right edge, so the link is never cut.
    if (const int spill = -myRatingsLink_->x(); spill > 0) {
        for (QWidget *view : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            view->move(view->x() + spill, view->y());
        setGeometry(x() - spill, y(), width() + spill, height());
    }
}

void RatingsOverlay::setChangeAlpha(double alpha) {
    changeAlpha_ = alpha;
    QPalette palette = ratingChangeTextField_->palette();
    QColor colour = this->palette().color(QPalette::WindowText);
    // Only the stored alpha goes below 0; the colour's alpha is clamped.
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    palette.setColor(QPalette::WindowText, colour);
    ratingChangeTextField_->setPalette(palette);
}

void RatingsOverlay::fadeOutRatingChange() {
    // At 0.05 per 200 ms tick, alpha falls from 1.0 to about 0 in 20 ticks. The slack lets the
    // twentieth step run despite rounding, and the twenty-first tick clears the field at 4.2 s.
    if (changeAlpha_ >= kFadeStep - kAlphaSlack) {
        setChangeAlpha(changeAlpha_ - kFadeStep);
        return;
    }
    ratingChangeTextField_->clear();
    fadeTimer_.stop();
}

void RatingsOverlay::placeAtStart() {
    const QWidget *window = parentWidget();
    // This is flush right with no inset, unlike frameChanged.
    move(window->width() - width(), kTopInset);
    show();
    raise();
}

void RatingsOverlay::frameChanged() {
    const QWidget *window = parentWidget();
    // Resizes before the first show do not move or show the overlay.
    if (!isVisible()) return;
    move(window->width() - width() - kRightInset, kTopInset);
    raise();
}

void RatingsOverlay::reset() {
    // Without this, the first count of the next session would be compared with the last one of
    // this session.
    shownPositive_ = 0;
    fadeTimer_.stop();
    ratingChangeTextField_->clear();
    hide();
}

bool RatingsOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // The first resize, which has an invalid old size, is ignored; returning false lets the
        // window still handle the event.
        if (resize->oldSize().isValid() && resize->oldSize() != resize->size()) frameChanged();
    }
    return false;
}
