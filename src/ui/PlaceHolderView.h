#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Stands in for a hidden view: it takes the view's place (in the layout, or at its geometry), so
// the layout keeps the gap, and holds the view until it is shown again. With animation it covers
// the view with the window's background, more opaque at each 0.1 s tick of a fade-out and less at
// each tick of a fade-in. The placeholder never receives clicks.
class PlaceHolderView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeIntervalMs = 100;

    // The placeholders currently standing in for views.
    static QList<QPointer<PlaceHolderView>> &sharedVisibilityArray();
    static PlaceHolderView *findPlaceHolderForView(const QWidget *view);

    // Hides the view: the placeholder goes into its place and the list. It lives until the view is
    // shown again (or its window goes, taking the hidden view with it).
    PlaceHolderView(QWidget *actualView, bool animate);
    ~PlaceHolderView() override;

    // Shows the view again in the placeholder's current place; the placeholder leaves the list and
    // then, at once or after its fade-in, its window.
    void goAwayNow(bool animate);
    void fadeOut();
    void fadeIn();

    QWidget *actualView() const { return actualView_; }
    float currentFraction() const { return currentFraction_; }
    bool isFading() const { return timer_.isActive(); }
    QSize sizeHint() const override { return sizeHint_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeViewOutOfWindow();
    void putViewBack();

    QPointer<QWidget> actualView_;
    QSize sizeHint_;
    bool hasBackground_ = false;
    float currentFraction_ = 0;
    QTimer timer_;
};
