#pragma once

#include "setup/PreferencePane.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class SpellChecker;
class SpellingHighlighter;
class StillVideoController;
class StillVideoView;
class TokenField;
class VideoDigitizer;

// The Profile pane: whether the profile shows at all and whether rating points show, age, gender,
// status, ethnicity, connection type, country and state, a homepage, a comment, the interests (their own
// tab) and the picture, from the camera or a picture file, with the marks of the service's review. Saving
// writes the member's own profile record and uploads it, with the pictures only when a new one was taken
// or imported; nothing goes out when nothing changed.
class ProfilePrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    static constexpr int kMaxHyperlinkLength = 1024;
    static constexpr int kMaxCommentLength = 2000;
    static constexpr int kMaxLocationLength = 75;
    static constexpr int kInterestsTab = 1;
    static constexpr qsizetype kMaxLargeBytes = 23999;
    static constexpr qsizetype kMaxSmallBytes = 5999;

    struct Collaborators {
        PaneServices services;
        VideoDigitizer *camera = nullptr; // none: no snapshots
        SpellChecker *spellChecker = nullptr;
        // Uploads the own profile, with the pictures when withImage; empty: the web-service client.
        std::function<void(bool withImage)> upload;
        // Opens a page of the service (the photo album); empty: the session facade's.
        std::function<void(const QString &pageKey)> showWebPage;
    };

    explicit ProfilePrefsPanel(Collaborators collaborators);
    ~ProfilePrefsPanel() override;

    // The pane made last, while it lives.
    static ProfilePrefsPanel *sharedInstance();

    // Selects a tab of the pane (kInterestsTab: the interests).
    void selectPanel(int index);
    void importPicture();
    // Takes a picture file as Import does; false (nothing changed) when it is no picture.
    bool importPictureFile(const QString &path);
    void showPhotoAlbum();
    void updateSpellingCheckerPreference();
    // The own profile changed on the service: the picture and the review marks again.
    void handleProfile(const QVariant &userID);

    // The location the country pop-up and the state field make; noEntry when both are empty.
    QString locationText(const QString &noEntry) const;
    StillVideoView *pictureWell() const { return well_; }

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    bool validate() override;
    void save(bool live) override;

private:
    QWidget *buildProfileTab(QWidget *parent);
    QWidget *buildInterestsTab(QWidget *parent);
    void setPlaceholderPicture();
    void showPicture(const QVariantMap &profile);
    void setMarks(const QVariantMap &profile, bool absentIsFalse);
    bool textPartChanged(const QVariantMap &profile, const QString &location,
                         const QStringList &interests) const;

    Collaborators c_;
    QTabWidget *tabView_ = nullptr;
    QCheckBox *enabledCheckbox_ = nullptr;
    QCheckBox *showRatingCheckbox_ = nullptr;
    QComboBox *agePopUp_ = nullptr;
    QComboBox *genderPopUp_ = nullptr;
    QComboBox *statusPopUp_ = nullptr;
    QComboBox *ethnicityPopUp_ = nullptr;
    QComboBox *connectionTypePopUp_ = nullptr;
    QComboBox *countryPopUp_ = nullptr;
    QLineEdit *stateField_ = nullptr;
    QLineEdit *homepageField_ = nullptr;
    QTextEdit *commentView_ = nullptr;
    TokenField *interestsField_ = nullptr;
    StillVideoView *well_ = nullptr;
    QPushButton *importButton_ = nullptr;
    QPushButton *photoAlbumButton_ = nullptr;
    QPushButton *instantButton_ = nullptr;
    QPushButton *delayedButton_ = nullptr;
    QSpinBox *timerStepper_ = nullptr;
    QLabel *reviewedMark_ = nullptr;
    QLabel *approvedMark_ = nullptr;
    SpellingHighlighter *spelling_ = nullptr;
    std::unique_ptr<StillVideoController> snapshots_;
    static ProfilePrefsPanel *s_instance;
};
