#pragma once

#include "media/windows/StillVideoView.h"
#include "setup/PreferencePane.h"

#include <QImage>
#include <QPointer>
#include <memory>

class SpellChecker;
class LineSpellingHighlighter;
class SpellingHighlighter;
class StillVideoController;
class VideoDigitizer;
namespace Ui {
class MessagingPrefsPanel;
}

// The Messaging pane: quick messages from pals only, the away reply (subject, text and picture), copies of
// sent messages, how received pictures are scrambled and the smallest size of received text. The away
// picture is a TIFF file in the member's message folder, written only when the member changed it.
class MessagingPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        QString memberFolder;             // where the away picture is kept
        VideoDigitizer *camera = nullptr; // none: no snapshots
        SpellChecker *spellChecker = nullptr;
    };
    static inline const QString kAwayPictureName = QStringLiteral("Away Image.tiff");
    static inline const QString kPersistSubject = QStringLiteral("persistSubject %@");
    static inline const QString kEnableMinimumFontSize = QStringLiteral("enableMinimumQMFontSize %@");
    static constexpr int kMaxSubjectLength = 75;
    static constexpr int kMaxMessageLength = 32767;
    static QImage defaultPicture();

    // The scramble-level pop-up's item for a level, and the level of an item.
    static int scrambleItem(int level);
    static int scrambleLevel(int item) { return (item + 1) * 10; }
    // The rating pop-up's item for the session's value, and the value of an item.
    static int ratingItem(int value);
    static int ratingValue(int item);

    explicit MessagingPrefsPanel(Collaborators collaborators);
    ~MessagingPrefsPanel() override;

    QString awayPicturePath() const;
    StillVideoView *pictureWell() const { return well_; }
    void useDefaultPicture();
    void importPicture();
    // Takes a picture file as Import does; false when it cannot be read.
    bool importPictureFile(const QString &path);
    void updateSpellingCheckerPreference();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    bool validate() override;
    void save(bool live) override;

private:
    void toggleScrambleImage();
    void setPicture(const QImage &picture, bool changed);
    void writeAwayPicture() const;

    Collaborators c_;
    std::unique_ptr<Ui::MessagingPrefsPanel> ui_;
    QPointer<StillVideoView> well_;
    std::unique_ptr<StillVideoController> snapshots_;
    QPointer<SpellingHighlighter> spelling_;
    QPointer<LineSpellingHighlighter> subjectSpelling_;
};
