#pragma once

#include "platform/windows/ActionResponder.h"
#include "ui/StaggerWindowController.h"

#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HyperlinkButton;
class InterestsView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextDocument;
class URLTextView;
class WrappingTextView;

// The window of one member's full profile: picture, name, ratings, location and the other values, the
// member's comment with live links and emoticons, interests as links into the directory, the date the
// account was made, the member's local time and online state, and links to the homepage and the web
// profile. It shows what the profile cache holds at once, always asks the service once for what the
// cache lacks, and follows the cache as replies come. Every request opens a window of its own; each
// stays in a class-level list until it closes or the session ends. Saving writes OpenDocument text.
// Main thread only.
class ProfileWindowController : public StaggerWindowController, public ActionResponder {
    Q_OBJECT
public:
    static inline const QString kWindowName = QStringLiteral("ProfileWindow");
    static constexpr int kClockIntervalMs = 1000;
    static constexpr int kPresenceIntervalMs = 60000;

    struct Member {
        qint32 userID = 0;
        QString displayName;
        QString ipAddress;
        quint16 basePort = 0;
        QString localIPAddress;
        bool isBehindFirewall = false;
        bool isRendezvous = false;
    };
    // What the windows need of the program around them.
    struct Host {
        // An interest link was clicked: the community pane searches for it. Required.
        std::function<void(const QString &interest)> showInterest;
        // The go-to-MyPlace button: enters the place of that ID. Empty: the button stays hidden.
        std::function<void(qint64 myPlaceID)> enterMyPlace;
        // Asks the service for a member's large picture and profile text; empty: the web-service client.
        std::function<void(qint32 userID, bool largePic, bool textData, const QString &largePicCacheID,
                           const QString &textCacheID)>
            retrieve;
        // The current time; empty: the system clock.
        std::function<QDateTime()> now;
    };

    // Makes the controller (kept in the class-level list) and shows its window.
    static ProfileWindowController *open(const Host &host, const Member &member);
    // Stops the timers of every window and closes them all.
    static void dispose();
    static const std::vector<ProfileWindowController *> &windows();

    ~ProfileWindowController() override;

    QWidget *window() const { return window_; }
    qint32 userID() const { return member_.userID; }
    const QString &displayName() const { return member_.displayName; }
    const Member &member() const { return member_; }
    std::optional<qint64> myPlaceID() const { return myPlaceID_; }
    int utcBias() const { return utcBias_; }
    bool isClockRunning() const { return clockTimer_.isActive(); }
    bool isPresenceTimerRunning() const { return onlineStateTimer_.isActive(); }

    void setupProfile(const QVariantMap &profile);
    void setupProfileRatings(const QVariantMap &profile);
    void setupProfileImage(const QVariantMap &picture);
    void setupUserOnlineStatus(const QVariantMap &presence);
    void timer();
    void onlineStateTimer();

    // Actions.
    void sendQuickMessage();
    void sendVideoChatInvitation();
    void gotoMyPlace();
    void viewAccountInfo();
    void customPrint();
    void saveDocumentAs();
    // Writes the printable profile to path; on failure the member sees a sheet on the window.
    bool saveProfileTo(const QString &path);

    // The printable form of the profile.
    std::unique_ptr<QTextDocument> convertToAttributedString() const;

    // ActionResponder.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

    // The state icon of a state letter's character code.
    static QString stateImageName(int code);
    // Where the homepage link goes for a profile's hyperlink text.
    static QString homepageAddress(const QString &hyperlink);
    // The member's local time for a bias in minutes west of UTC, as "%I:%M %p %a".
    static QString localTimeString(const QDateTime &nowUTC, int utcBias);
    // The service keeps comments within this many characters; more is shown cut there, since every
    // emoticon and address in it is marked one by one.
    static constexpr qsizetype kMaxCommentCharacters = 2000;
    static QString shownComment(const QString &comment);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ProfileWindowController(const Host &host, const Member &member);
    void loadWindow();
    void requestProfile();
    void handleProfile();
    void showMessageLink(const QString &text, const QString &pageKey);
    void stopProgress();
    void setStateIcon(int code);
    void windowWillClose();
    void shutdownTimers();
    bool isOwnProfile() const;
    bool isForMe(const QVariantMap &record) const;

    Host host_;
    Member member_;
    std::optional<qint64> myPlaceID_;
    int utcBias_ = 0;
    QString lastTimeString_;
    QTimer clockTimer_;
    QTimer onlineStateTimer_;
    QImage picture_;
    QPixmap ratingPicture_;
    bool closing_ = false;

    QPointer<QWidget> window_;
    QLabel *imageView_ = nullptr;
    QLabel *nameTextField_ = nullptr;
    QLabel *memberSinceTextField_ = nullptr;
    QLabel *localTimeLabel_ = nullptr;
    QLabel *localTimeTextField_ = nullptr;
    QLabel *onlineStateImageView_ = nullptr;
    QLabel *positiveRatingImageView_ = nullptr;
    QLabel *positiveRatingTextField_ = nullptr;
    QLabel *ratingImageView_ = nullptr;
    QLabel *overallRatingTextField_ = nullptr;
    WrappingTextView *locationTextField_ = nullptr;
    QLabel *ageTextField_ = nullptr;
    QLabel *genderTextField_ = nullptr;
    QLabel *ethnicityTextField_ = nullptr;
    QLabel *statusTextField_ = nullptr;
    QLabel *connectionTypeTextField_ = nullptr;
    URLTextView *commentTextView_ = nullptr;
    InterestsView *interestsView_ = nullptr;
    HyperlinkButton *homepageLinkButton_ = nullptr;
    HyperlinkButton *webProfileLinkButton_ = nullptr;
    QPushButton *messageLinkButton_ = nullptr;
    QString messageLinkURL_;
    QPushButton *gotoMyPlaceButton_ = nullptr;
    QPushButton *accountInfoButton_ = nullptr;
    QProgressBar *progressIndicator_ = nullptr;
};
