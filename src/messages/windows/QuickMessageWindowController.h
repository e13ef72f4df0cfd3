#pragma once

#include "media/windows/StillVideoView.h"
#include "messages/windows/ComposeTextStyle.h"
#include "ui/StaggerWindowController.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioRecordController;
class ComposePictureRow;
class ComposeSendRow;
class ComposeStyleButtons;
class ComposeTextView;
class ComposeWindowShell;
class QuickMessageDelivery;
class QDialog;
namespace Ui {
class AudioRecordPanel;
}

// The window that composes and sends one quick message to one member: the text in one font and two
// colours, a picture from the camera, a warning when the member refuses the recipient, and the
// service's answer. Every message gets a window of its own; each stays in a class-level list until it
// closes or the session ends; new windows cascade from the last one's saved frame. Its audio sheet
// records and plays a clip that stays in the sheet: a quick message carries no clip. Main thread only.
class QuickMessageWindowController : public StaggerWindowController {
    Q_OBJECT
public:
    struct Recipient {
        qint32 userID = 0;
        QString displayName;
        QString ipAddress;
        quint16 basePort = 0;
        QString localIPAddress;
        bool isBehindFirewall = false;
    };
    // Where a built message goes; the web-service client unless a test replaces it.
    using Sender = std::function<void(const QVariantMap &message)>;

    // Makes the controller (kept in the class-level list) and shows its window.
    static QuickMessageWindowController *open(const Recipient &recipient, bool isMyPlaceInvite,
                                              const std::optional<QVariantMap> &inReplyTo,
                                              const QString &replySelection);
    // Closes every compose window; messages on their way still get their outbox copy.
    static void dispose();
    static const std::vector<QuickMessageWindowController *> &windows();
    static void setSender(Sender sender);

    ~QuickMessageWindowController() override;

    QWidget *window() const { return window_; }
    const Recipient &recipient() const { return recipient_; }
    bool isMyPlaceInvite() const { return isMyPlaceInvite_; }
    const std::optional<QVariantMap> &inReplyTo() const { return inReplyTo_; }
    const QString &replySelection() const { return replySelection_; }
    const QFont &font() const { return style_.font(); }
    const QColor &textColor() const { return style_.textColor(); }
    const QColor &backgroundColor() const { return style_.backgroundColor(); }
    // The record of the last send attempt; empty before the first.
    const QVariantMap &message() const { return message_; }
    QTextEdit *textView() const { return textView_; }
    QAbstractButton *sendButton() const { return sendButton_; }
    QAbstractButton *cancelButton() const { return cancelButton_; }
    QLabel *progressTextField() const { return progressTextField_; }
    StillVideoView *imageView() const { return imageView_; }
    QAbstractButton *audioButton() const { return audioButton_; }
    // The audio sheet once it was first shown, and its clip-recording panel.
    QDialog *audioSheetWindow() const { return audioSheetWindow_; }
    AudioRecordController *audioController() const { return audioController_.get(); }

    // Actions.
    void send();
    void cancel();
    void showAudioSheetWindow();
    void dismissAudioSheetWindow();
    void audioHelp();
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    // The record the window would send now (subject and body cut, a fresh uuid, the picture).
    QVariantMap buildMessage() const;

private:
    QuickMessageWindowController(const Recipient &recipient, bool isMyPlaceInvite,
                                 std::optional<QVariantMap> inReplyTo, QString replySelection);
    void loadWindow();
    QWidget *buildControls();
    void buildAudioSheet();
    void actualSend();
    void handleOutcome(const QVariantMap &status);
    void showError(int returnCode, const QString &reason);
    void setSendingControls(bool sending);
    void windowWillClose();
    QString userName() const;

    Recipient recipient_;
    bool isMyPlaceInvite_ = false;
    std::optional<QVariantMap> inReplyTo_;
    QString replySelection_;
    ComposeTextStyle style_;
    QVariantMap message_;
    bool closing_ = false;

    QPointer<QWidget> window_;
    QPointer<StillVideoView> imageView_;
    QPointer<QTextEdit> textView_;
    QPointer<QAbstractButton> sendButton_;
    QPointer<QAbstractButton> cancelButton_;
    QPointer<QLabel> progressTextField_;
    QPointer<QAbstractButton> audioButton_;
    QPointer<QDialog> audioSheetWindow_;
    QPointer<QuickMessageDelivery> delivery_;
    std::unique_ptr<ComposeWindowShell> shell_;
    std::unique_ptr<ComposePictureRow> pictureRow_;
    std::unique_ptr<ComposeStyleButtons> styleButtons_;
    std::unique_ptr<ComposeTextView> text_;
    std::unique_ptr<ComposeSendRow> sendRow_;
    // Made when the sheet is first shown: the recorder's player opens a sound-server stream.
    std::unique_ptr<Ui::AudioRecordPanel> audioForm_;
    std::unique_ptr<AudioRecordController> audioController_;
};
