#pragma once

#include "protocols/CallPrompt.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>

class ProfileCache;
class QAbstractButton;
class QLabel;
class VideoChatInvitationWindow;

// The incoming-call prompt: the caller's name, profile facts and picture, a 20 s countdown, and the
// answers Accept and Decline, which go back to the presence client exactly once; Refuse opens the refuse
// sheet and leaves the invitation pending; Profile opens the caller's full profile. Unanswered, the prompt
// declines by itself. While one invitation shows, another caller is declined and the shown one stays.
// It is the registered CallPrompt while it lives; its window is made on first show. Main thread only.
class VideoChatInvitationController : public QObject, public CallPrompt {
    Q_OBJECT
public:
    static inline const QString kInterfaceName = QStringLiteral("VideoChatInvitation");
    static constexpr int kTimeoutSeconds = 20;

    using Clock = std::function<QDateTime()>;
    // Hands the answer for the participant to whoever sends it (the presence client by default).
    using Answer = std::function<void(const CallParticipantPtr &participant, bool accept)>;

    explicit VideoChatInvitationController(QObject *parent = nullptr);
    ~VideoChatInvitationController() override;

    // Seams for tests.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setAnswer(Answer answer) { answer_ = std::move(answer); }
    void setProfileCache(ProfileCache *cache) { cache_ = cache; }

    // CallPrompt
    void setParticipant(const CallParticipantPtr &participant) override;
    void showWindow() override;
    bool isInvitationInProgress() const override { return pending_; }
    void dispose() override;

    VideoChatInvitationWindow *window() const { return window_.get(); }
    const CallParticipantPtr &participant() const { return participant_; }
    bool isCountingDown() const { return timer_.isActive(); }

    // The buttons' actions.
    void acceptInvitation();
    void declineInvitation();
    void addToRefuseList();
    void showFullProfile();

    // The countdown tick: shows the whole seconds left, and declines once none are left.
    void expireTimer();
    void handleProfile(qint32 userID);
    void setupProfile(const QVariantMap &record);
    void setupProfileImage(const QVariantMap &record);

private:
    bool loadWindow();
    void fillForParticipant();
    void fetchProfile();
    void answer(bool accept);
    void shutdownTimers();
    ProfileCache *cache() const;
    static void sendThroughPresence(const CallParticipantPtr &participant, bool accept);

    std::unique_ptr<VideoChatInvitationWindow> window_;
    QPointer<QLabel> imageView_;
    QPointer<QLabel> overallRatingTextField_;
    QPointer<QLabel> ratingImageView_;
    QPointer<QLabel> nameTextField_;
    QPointer<QLabel> locationTextField_;
    QPointer<QLabel> statusTextField_;
    QPointer<QLabel> ageTextField_;
    QPointer<QLabel> genderTextField_;
    QPointer<QLabel> timeRemainingTextField_;
    QPointer<QAbstractButton> acceptButton_;
    QPointer<QAbstractButton> declineButton_;

    CallParticipantPtr participant_;
    bool pending_ = false;
    QDateTime startTime_;
    QTimer timer_;
    Clock clock_;
    Answer answer_;
    ProfileCache *cache_ = nullptr;
};
