#pragma once

#include "setup/PreferencePane.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class IconFamily;
class LineSpellingHighlighter;
class VideoDigitizer;
namespace Ui {
class OverlaysPrefsPanel;
}

// The Overlays pane: the text caption (text, font, colours, top or bottom) and the icon caption (an icon
// of the program's library or one the member imported, its size and corner) that the camera draws into
// every outgoing frame. Per-user settings: the stored caption records are edited in place, so fields the
// pane does not show survive a save, and the captions go to the camera when saved. The caption's text is
// checked for spelling as the member's setting says.
class OverlaysPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        QString iconLibrary;              // one folder per category, one icon file per icon
        QString memberFolder;             // where an imported icon is kept; empty: no imports
        VideoDigitizer *camera = nullptr; // none: the captions are only stored
    };
    static inline const QString kImportedIconName = QStringLiteral("Icon Overlay.icns");

    // The library as installed with the program (beside it in a build tree).
    static QString installedIconLibrary();
    // Text placement: item 0 top, 1 bottom.
    static int textPlacementItem(int verticalPosition) { return verticalPosition != 0 ? 1 : 0; }
    static int textVerticalPosition(int item) { return item == 1 ? 2 : 0; }
    // Icon placement: items top left, top right, bottom left, bottom right; (vertical, horizontal).
    static int iconPlacementItem(int verticalPosition, int horizontalPosition);
    static std::pair<int, int> iconPositions(int item);
    // The category and icon name of a library icon's path; none for a path elsewhere.
    static std::optional<std::pair<QString, QString>> librarySelection(const QString &library,
                                                                       const QString &path);
    // An icon file as it is, or the icon the desktop shows for any other file or folder.
    static std::optional<IconFamily> iconFamilyForItem(const QString &path);

    explicit OverlaysPrefsPanel(Collaborators collaborators);
    ~OverlaysPrefsPanel() override;

    QStringList icons() const { return icons_; }
    QString iconPath() const { return iconPath_; }
    void setIconPath(const QString &path);
    void changeIconCategory();
    void setupIconSelection();
    void changeIconSize();
    void selectFont();
    void importIcon();
    // What the import sheet does with the item chosen: false (after a beep, or an alert when the file
    // cannot be written) when nothing changed.
    bool importItem(const QString &path);

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    void save(bool live) override;

private:
    void tableViewSelectionDidChange();
    bool setupTextCaption();
    bool setupIconCaption();
    void saveTextCaption();
    void saveIconCaption();
    QString libraryPath(const QString &category, const QString &icon) const;
    void updateSpellingCheckerPreference();

    Collaborators c_;
    std::unique_ptr<Ui::OverlaysPrefsPanel> ui_;
    QStringList icons_;
    QString iconPath_;
    QPointer<LineSpellingHighlighter> spelling_;
};
