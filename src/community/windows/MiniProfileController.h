#pragma once

#include "community/windows/MemberPicture.h"
#include "platform/EventLoopTimer.h"
#include "platform/OneShotTimer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class InterestsView;
class QLabel;
class QPushButton;
class QWidget;

// The compact profile card of one member: name, location, age and gender, rating, interests as links and
// the small picture, with buttons for the full profile, a quick message and an invitation. It shows what
// the profile cache holds at once and asks the web service for what is missing a quarter of a second after
// the member was picked, so moving quickly through a list sends no request per row. Main thread only.
class MiniProfileController : public QObject {
    Q_OBJECT
public:
    static constexpr int kFetchDelayMs = 250;

    // What the card needs of the pane it sits in.
    struct Host {
        // An interest link was clicked: show that interest's search.
        std::function<void(const QString &interest)> showInterest;
        // Makes the wait before a fetch.
        OneShotTimer::Maker timers = EventLoopTimer::maker();
    };

    explicit MiniProfileController(Host host, QObject *parent = nullptr);
    ~MiniProfileController() override;

    QWidget *view() const { return view_; }

    void setupForUser(qint32 userID, const QString &displayName, const QString &ipAddress, quint16 basePort,
                      const QString &localIPAddress, bool isBehindFirewall, bool isRendezvous);
    void setupForSelf();
    void reset();
    void setupProfile(const QVariantMap &profile);
    void setupProfileRatings(const QVariantMap &profile);
    void setupProfileImage(const QVariantMap &picture);

    std::optional<qint32> userID() const { return userID_; }
    const QString &displayName() const { return displayName_; }
    bool isSelf() const { return isSelf_; }
    bool isFetchPending() const;

    void showFullProfile();
    void sendQuickMessage();
    void sendVideoChatInvitation();

private:
    void buildView();
    void retrieveProfile();
    void handleProfile();
    bool isShown(const QVariantMap &record) const;
    void showNotice(const QString &title, const QString &pageKey);

    Host host_;
    QPointer<QWidget> view_;
    QLabel *nameTextField_ = nullptr;
    QLabel *locationTextField_ = nullptr;
    QLabel *ratingImageView_ = nullptr;
    QLabel *overallRatingTextField_ = nullptr;
    QLabel *genderAgeTextField_ = nullptr;
    InterestsView *interestsWebView_ = nullptr;
    QLabel *imageView_ = nullptr;
    QPushButton *messageLinkButton_ = nullptr;
    QString messageLinkURL_;

    std::optional<qint32> userID_;
    QString displayName_;
    QString ipAddress_;
    quint16 basePort_ = 0;
    QString localIPAddress_;
    bool isBehindFirewall_ = false;
    bool isRendezvous_ = false;
    bool isSelf_ = false;
    std::unique_ptr<OneShotTimer> delayTimer_;
    MemberPicture smallImage_{MemberPicture::kSmallSize, MemberPicture::kSmallSize};
};
