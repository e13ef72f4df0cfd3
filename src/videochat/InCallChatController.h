#pragma once

#include "videochat/InCallChat.h"
#include "videochat/InCallChatTransport.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <functional>
#include <memory>

class VideoChatController;

// The in-call text chat and its transcript: sends what the member types to every participant (once
// through a relay node, which forwards it), shows what arrives, forwards a guest's line to the other
// guests when this side hosts a peer-to-peer call, and shows the call's status lines in their colours.
// The transcript keeps its last part only, and no undo history; a line longer than the room the
// transcript makes for one is cut before it is decorated, and the cut closes every embedding and isolate
// it cuts through. Its text size follows the member's chat font size.
// It can be saved as OpenDocument text and cleared; the views show it and print it. Main thread only.
class InCallChatController : public QObject, public InCallChat {
    Q_OBJECT
public:
    // Before an append, a transcript longer than this is cut back to its last kKeptCharacters.
    static constexpr int kTrimThreshold = 36864;
    static constexpr int kKeptCharacters = 32768;
    // What the cut makes room for: a line, or a name, longer than this is cut to it before it is shown.
    static constexpr int kMaxLineCharacters = kTrimThreshold - kKeptCharacters;
    static constexpr qreal kMinimumFontSize = 9;
    static constexpr qreal kMaximumFontSize = 48;

    // Applied to the text part of each chat line before it is shown: links, emoticons (the views set it).
    using LineDecorator = std::function<void(QTextDocument *text)>;
    // The colour a run of a line shows in for the colour it was given (a name's, a status line's, a link's):
    // the views give one that reads on their background.
    using ShownColor = std::function<QColor(const QColor &given)>;

    static InCallChatController *sharedInstance(); // the most recently made one; nullptr before
    // Registers itself with the call session, when one is given, as its chat.
    explicit InCallChatController(VideoChatController *call = nullptr, QObject *parent = nullptr);
    ~InCallChatController() override;

    // Seams: the call's links (the given session's by default) and the text decoration.
    void setTransport(std::unique_ptr<InCallChatTransport> transport) { transport_ = std::move(transport); }
    void setLineDecorator(LineDecorator decorator) { decorator_ = std::move(decorator); }
    // How the lines' colours show from now on (none: as given); the lines shown take it at once.
    void setShownColor(ShownColor shown);

    QTextDocument *transcript() const { return transcript_; }
    // The number of characters in the transcript.
    int length() const;

    // The member's line: sent to every participant and shown as an own line. A line of nothing but
    // spaces is neither; answers whether the line went out.
    bool sendChat(const QString &text);

    // InCallChat
    void processAdminMessage(const QString &text, int type) override;
    void processChatMessage(const QString &text, const QString &from, bool isSelf,
                            VCDataClientController *controller) override;
    void sendWelcomeMessage() override;
    // Empties the transcript and has the views empty their entries.
    void reset() override;

    // The chat font at the member's chat size (outside 9 to 48 points, the small system size).
    QFont font(bool bold) const;
    qreal fontSize() const;
    // Sets every run of the document to its font family at the chat size.
    void updateFontSize(QTextDocument *document) const;
    // The member's settings changed: the whole transcript takes the chat size.
    void updatePreferences();

    // Writes the transcript as it is now to a temporary file beside the path and renames it over the path,
    // so that a failed save leaves what was there; false when it failed.
    bool saveTranscript(const QString &path) const;
    void clear();

    // The colours of the lines.
    static QColor adminColor(int type);
    static QColor ownNameColor();
    static QColor otherNameColor();

signals:
    // A line was appended; forceScroll: the views scroll to it whatever the member was reading.
    void lineAppended(bool forceScroll);
    // A chat line (anyone's) went into the transcript: the pane flags its tab while another one shows.
    void chatLineShown();
    // The session's words are dropped: a view empties its entry.
    void entryDropped();

private:
    QString ownName() const;
    // A document for one line, without undo history.
    static std::unique_ptr<QTextDocument> newDocument();
    // A line made fit to show within the room the transcript makes for one, closing what the cut cuts
    // through.
    static QString shownLine(const QString &text);
    void showLine(const QString &text, const QString &from, bool isSelf);
    // Gives every coloured run of the document the colour it shows in, keeping the colour it was given.
    void showColors(QTextDocument &document) const;
    void append(QTextDocument &line, bool forceScroll);

    static InCallChatController *s_instance;

    QTextDocument *transcript_; // a child, so that it outlives the destroyed() signal its views hear
    QPointer<VideoChatController> call_;
    std::unique_ptr<InCallChatTransport> transport_;
    LineDecorator decorator_;
    ShownColor shown_;
};
