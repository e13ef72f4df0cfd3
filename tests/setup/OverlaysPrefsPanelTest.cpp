// The Overlays pane over the program's own icon library: caption records edited in place, the placement
// and library mappings, and icon imports checked with the icnsutils tools.
#include "setup/OverlaysPrefsPanel.h"
#include "media/IconCaption.h"
#include "media/TextCaption.h"
#include "platform/windows/SystemBeep.h"
#include "setup/FontTextField.h"
#include "setup/IconImportSheet.h"
#include "setup/IconRefView.h"
#include "setup/PaneFixture.h"
#include "support/SoundServer.h"
#include "ui/ColorWell.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Root of the icon library given to every pane. The tests rely on its first category being Faces,
// which holds Smile and Wink, and on Shapes holding Diamond, Heart and Star as .icns files.
const QString kLibrary = QStringLiteral(ORVO_SOURCE_DIR "/resources/icon-overlays");

// Builds a stored icon caption record at 48 by 48 and disabled. It adds one key the pane does not
// manage, so a test can check that saving edits the record in place and keeps unknown keys.
QVariantMap iconRecord(int vertical, int horizontal, const QString &path) {
    IconCaption caption;
    caption.setVerticalPosition(vertical);
    caption.setHorizontalPosition(horizontal);
    caption.setWidth(48);
    caption.setHeight(48);
    caption.setPath(path);
    caption.setEnabled(false);
    QVariantMap record = caption.dictionary();
    record.insert(QStringLiteral("futureField"), QStringLiteral("kept"));
    return record;
}

// Lists the element types that icns2png -l reports for an icon file. Each output line whose
// trimmed text starts with a single quote gives the four characters after the quote, kept in
// listing order, so tests compare both which elements there are and their order.
QStringList elements(const QString &path) {
    const QString listing = soundserver::run({QStringLiteral("icns2png"), QStringLiteral("-l"), path});
    QStringList types;
    for (const QString &line : listing.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1Char('\''))) types << line.trimmed().mid(1, 4);
    return types;
}

// Pane fixture over the icon library. Each pane writes its imports into the temporary folder's
// "alice" path, which this fixture owns.
class OverlaysPane : public PaneFixture {
protected:
    // Created fresh for each test and removed with the fixture, so an imported icon never carries
    // over into another test.
    QTemporaryDir member;

    // Drops both caption records under the session's per-user keys, so every test starts with
    // nothing stored unless it sets a record itself.
    void TearDown() override {
        defaults.removeObject(key(userkeys::textCaption));
        defaults.removeObject(key(userkeys::iconCaption));
    }
    // setupPreferenceData must run before the controls show the stored records. Every test reads
    // the controls right after this returns.
    std::unique_ptr<OverlaysPrefsPanel> makePane() {
        auto pane = std::make_unique<OverlaysPrefsPanel>(
            OverlaysPrefsPanel::Collaborators{services(), kLibrary, member.filePath("alice"), nullptr});
        pane->setupPreferenceData();
        return pane;
    }
    // Returns an empty string when no table row is selected. The tests use this to see that an
    // icon outside the library clears the selection.
    QString selectedIcon(OverlaysPrefsPanel &pane) {
        const QList<QTableWidgetItem *> selected = control<QTableWidget>(pane, "iconTable")->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text();
    }
    // Reads the record under the session's per-user key for the format, so it only finds what a
    // logged-in pane saved.
    QVariantMap storedRecord(const QString &format) { return defaults.dictionaryForKey(key(format)); }
};

} // namespace

// Icon placement items 0 to 3 are the four combinations of positions 0 and 2. Any position of 1
// falls to item 3 and is saved as (2, 2). For example, (1, 0) shows item 3, and item 3 reads back
// as vertical 2 and horizontal 2.
TEST(OverlaysMappings, PlacementsBothWays) {
    struct Case {
        int vertical, horizontal, item, savedVertical, savedHorizontal;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {0, 2, 1, 0, 2}, {2, 0, 2, 2, 0},
        {2, 2, 3, 2, 2}, {1, 0, 3, 2, 2}, // the middle shows bottom right and is saved there
        {0, 1, 3, 2, 2},
    };
    for (const Case &c : cases) {
        // The streamed pair names the failing case, because the loop runs all cases under one
        // test.
        const int item = OverlaysPrefsPanel::iconPlacementItem(c.vertical, c.horizontal);
        EXPECT_EQ(item, c.item) << c.vertical << "," << c.horizontal;
        EXPECT_EQ(OverlaysPrefsPanel::iconPositions(item),
                  std::make_pair(c.savedVertical, c.savedHorizontal));
    }
    // Text placement folds vertical positions 1 and 2 onto item 1, and item 1 saves as 2. So a
    // stored 1 comes back as 2 after one round trip.
    EXPECT_EQ(OverlaysPrefsPanel::textPlacementItem(0), 0);
    EXPECT_EQ(OverlaysPrefsPanel::textPlacementItem(1), 1);
    EXPECT_EQ(OverlaysPrefsPanel::textPlacementItem(2), 1);
    EXPECT_EQ(OverlaysPrefsPanel::textVerticalPosition(1), 2);
    EXPECT_EQ(OverlaysPrefsPanel::textVerticalPosition(0), 0);
}

// A path maps to a category and an icon name, with the .icns extension removed, only when it lies
// exactly one folder below the library root.
TEST(OverlaysMappings, AnIconPathToItsCategoryAndRow) {
    using Selection = std::optional<std::pair<QString, QString>>;
    const QString library = QStringLiteral("/opt/orvo/Icon Overlays");
    EXPECT_EQ(OverlaysPrefsPanel::librarySelection(library, library + "/Shapes/Star.icns"),
              Selection(std::make_pair(QString("Shapes"), QString("Star"))));
    EXPECT_EQ(OverlaysPrefsPanel::librarySelection(library, "/home/alice/data/Icon Overlay.icns"),
              std::nullopt);
    // One folder too deep counts as outside the library.
    EXPECT_EQ(OverlaysPrefsPanel::librarySelection(library, library + "/Shapes/more/Star.icns"),
              std::nullopt);
    // A folder whose name starts with the library's name is outside it. The root must be followed
    // by a separator, not just prefix the path.
    EXPECT_EQ(OverlaysPrefsPanel::librarySelection(library, library + "Extra/Shapes/Star.icns"),
              std::nullopt);
    EXPECT_EQ(OverlaysPrefsPanel::librarySelection(library, ""), std::nullopt);
}

// The field shows only the whole part of the point size, so 12.5 reads as 12. The font it hands
// back still holds 12.5.
TEST(OverlaysFontField, ShowsTheFamilyAndTheWholePointSize) {
    FontTextField field;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.5);
    field.setFont(font);
    EXPECT_EQ(field.text(), "DejaVu Sans 12");
    EXPECT_EQ(field.selectedFont()->pointSizeF(), 12.5);
}

// Without logIn the session is not running, so every control in both groups is disabled.
TEST_F(OverlaysPane, OutsideASessionBothGroupsAreDisabled) {
    auto pane = makePane();
    for (const char *name : {"showTextCheckbox", "captionTextField", "selectFontButton", "textPlacementPopUp",
                             "textColorWell", "backgroundColorWell", "showIconCheckbox", "iconCategoryPopUp",
                             "importButton", "iconPlacementPopUp", "iconSizeSlider"})
        EXPECT_FALSE(control<QWidget>(*pane, name)->isEnabled()) << name;
    // The library is listed all the same.
    EXPECT_EQ(control<QComboBox>(*pane, "iconCategoryPopUp")->itemText(0), "Faces");
}

// The stored position (1, 0) selects placement item 3. The path under Shapes selects that category
// and the Star row, and the slider, label and preview all show the record's 48.
TEST_F(OverlaysPane, ALibraryIconSelectsItsRowAndTheRecordIsSavedInPlace) {
    logIn();
    defaults.setObject(iconRecord(1, 0, kLibrary + "/Shapes/Star.icns"), key(userkeys::iconCaption));
    auto pane = makePane();
    auto *category = control<QComboBox>(*pane, "iconCategoryPopUp");
    EXPECT_EQ(category->currentText(), "Shapes");
    EXPECT_EQ(pane->icons(), (QStringList{"Diamond", "Heart", "Star"}));
    EXPECT_EQ(selectedIcon(*pane), "Star");
    EXPECT_EQ(control<QComboBox>(*pane, "iconPlacementPopUp")->currentIndex(), 3);
    EXPECT_EQ(control<QSlider>(*pane, "iconSizeSlider")->value(), 48);
    EXPECT_EQ(control<QLabel>(*pane, "iconSizeField")->text(), "48");
    auto *preview = control<IconRefView>(*pane, "iconPreview");
    EXPECT_TRUE(preview->hasIcon());
    EXPECT_EQ(preview->iconSize(), 48);

    // Another category, another icon, a larger size.
    category->setCurrentIndex(category->findText("Faces"));
    // Changing the index in code does not emit activated, which Qt sends only for a user's pick.
    // The test emits it so the pane reloads the table for Faces.
    emit category->activated(category->currentIndex());
    auto *table = control<QTableWidget>(*pane, "iconTable");
    // pane->icons() lists the names in the table's row order, so its index is the row to select.
    table->selectRow(int(pane->icons().indexOf("Wink")));
    EXPECT_EQ(pane->iconPath(), kLibrary + "/Faces/Wink.icns");
    // Moving the slider resizes the preview at once, before any save.
    control<QSlider>(*pane, "iconSizeSlider")->setValue(96);
    EXPECT_EQ(preview->iconSize(), 96);
    control<QCheckBox>(*pane, "showIconCheckbox")->setChecked(true);
    pane->savePreferenceData();

    // Item 3 is saved as (2, 2). Width and height both take the slider's 96, and the unknown key
    // survives because the stored record was edited rather than rebuilt.
    const QVariantMap saved = storedRecord(userkeys::iconCaption);
    EXPECT_EQ(saved.value("path").toString(), kLibrary + "/Faces/Wink.icns");
    EXPECT_EQ(saved.value("verticalPosition").toInt(), 2);
    EXPECT_EQ(saved.value("horizontalPosition").toInt(), 2);
    EXPECT_EQ(saved.value("width").toInt(), 96);
    EXPECT_EQ(saved.value("height").toInt(), 96);
    EXPECT_TRUE(saved.value("enabled").toBool());
    EXPECT_EQ(saved.value("futureField").toString(), "kept");
}

TEST_F(OverlaysPane, TheTextCaptionIsShownAndSavedInPlace) {
    logIn();
    TextCaption caption;
    caption.setText(QStringLiteral("Hello"));
    // Colours hold red, green, blue and alpha as fractions from 0 to 1.
    caption.setForegroundColor(Color{1, 1, 1, 1});
    caption.setBackgroundColor(Color{0, 0, 1, 0.6});
    caption.setVerticalPosition(0);
    caption.setEnabled(false);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.5);
    caption.setFont(font);
    QVariantMap record = caption.dictionary();
    record.insert(QStringLiteral("futureField"), 7);
    defaults.setObject(record, key(userkeys::textCaption));
    auto pane = makePane();
    auto *text = control<QLineEdit>(*pane, "captionTextField");
    EXPECT_EQ(text->text(), "Hello");
    // The font field shows the caption's 12.5-point font as whole points.
    EXPECT_EQ(control<QLineEdit>(*pane, "fontField")->text(), "DejaVu Sans 12");
    EXPECT_EQ(control<ColorWell>(*pane, "backgroundColorWell")->color(), (Color{0, 0, 1, 0.6}));
    auto *placement = control<QComboBox>(*pane, "textPlacementPopUp");
    EXPECT_EQ(placement->currentIndex(), 0);
    // No icon record: the icon group stays disabled and nothing is stored for it.
    defaults.removeObject(key(userkeys::iconCaption));

    text->setText(QStringLiteral("Bye"));
    // Text item 1 must come back as vertical position 2 after the save.
    placement->setCurrentIndex(1);
    control<QCheckBox>(*pane, "showTextCheckbox")->setChecked(true);
    control<ColorWell>(*pane, "textColorWell")->setColor(Color{1, 0.5, 0, 1});
    pane->savePreferenceData();
    const QVariantMap saved = storedRecord(userkeys::textCaption);
    TextCaption back;
    // Parsing the saved record through TextCaption checks the values as the program will read
    // them, not the raw keys.
    back.initWithDictionary(saved);
    EXPECT_EQ(back.text(), "Bye");
    EXPECT_TRUE(back.enabled());
    EXPECT_EQ(back.verticalPosition(), 2);
    EXPECT_EQ(back.foregroundColor(), (Color{1, 0.5, 0, 1}));
    EXPECT_EQ(back.backgroundColor(), (Color{0, 0, 1, 0.6}))
        << "an untouched colour is written back as it was";
    // The font was never touched, so its fractional size is kept even though the field showed 12.
    EXPECT_EQ(back.font()->pointSizeF(), 12.5);
    EXPECT_EQ(saved.value("futureField").toInt(), 7);
}

// Every import is written to one fixed file in the member's folder and replaces the previous one.
// The pane then points at that file instead of a library icon.
TEST_F(OverlaysPane, ImportsAnIconFileAFolderAndAPlainFile) {
    logIn();
    defaults.setObject(iconRecord(0, 0, kLibrary + "/Shapes/Heart.icns"), key(userkeys::iconCaption));
    auto pane = makePane();
    ASSERT_EQ(selectedIcon(*pane), "Heart");
    const QString imported = member.filePath("alice/Icon Overlay.icns");

    // An icon file made by png2icns is taken as it is.
    ASSERT_TRUE(pane->importItem(kLibrary + "/Faces/Smile.icns"));
    EXPECT_EQ(pane->iconPath(), imported);
    EXPECT_EQ(selectedIcon(*pane), "");
    QFile made(imported);
    QFile original(kLibrary + "/Faces/Smile.icns");
    ASSERT_TRUE(made.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), original.readAll());
    // The element list icns2png reports for the imported icon. Folder and file imports must
    // produce the same list in the same order.
    const QStringList family{"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk"};
    EXPECT_EQ(elements(imported), family);
    EXPECT_TRUE(control<IconRefView>(*pane, "iconPreview")->hasIcon());

    // A folder and a plain file: the icons the desktop shows for them, at the family's sizes.
    QTemporaryDir elsewhere;
    QFile plain(elsewhere.filePath("notes.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("notes");
    plain.close();
    // Neither a folder nor a plain text file is an icon file, yet both import. The pane writes an
    // icon family for them.
    for (const QString &item : {elsewhere.path(), plain.fileName()}) {
        ASSERT_TRUE(pane->importItem(item)) << item.toStdString();
        EXPECT_EQ(elements(imported), family) << item.toStdString();
    }
    // Hidden entries are listed as well, so a leftover temporary file from the three imports would
    // fail this check.
    EXPECT_EQ(QDir(member.filePath("alice")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Icon Overlay.icns"});

    pane->savePreferenceData();
    EXPECT_EQ(storedRecord(userkeys::iconCaption).value("path").toString(), imported);
    // Reopened: a path outside the library selects no row and leaves the first category.
    auto reopened = makePane();
    EXPECT_EQ(selectedIcon(*reopened), "");
    EXPECT_EQ(control<QComboBox>(*reopened, "iconCategoryPopUp")->currentIndex(), 0);
    EXPECT_TRUE(control<IconRefView>(*reopened, "iconPreview")->hasIcon());
}

// Each failed import beeps once. Here a junk file with an upper-case .ICNS extension and a missing
// file give two beeps, and the path, selection and import folder stay untouched.
TEST_F(OverlaysPane, AnImportWithoutAnIconFamilyBeepsAndChangesNothing) {
    logIn();
    defaults.setObject(iconRecord(0, 0, kLibrary + "/Shapes/Heart.icns"), key(userkeys::iconCaption));
    auto pane = makePane();
    int beeps = 0;
    // setObserver returns the observer it replaces, so the test can put it back.
    const auto previous = systembeep::setObserver([&] { ++beeps; });
    QTemporaryDir elsewhere;
    QFile junk(elsewhere.filePath("broken.ICNS"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an icon family");
    junk.close();
    EXPECT_FALSE(pane->importItem(junk.fileName()));
    EXPECT_FALSE(pane->importItem(elsewhere.filePath("missing.png")));
    // Put back before the checks. The lambda refers to the local counter, which would be gone once
    // the test returns.
    systembeep::setObserver(previous);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(pane->iconPath(), kLibrary + "/Shapes/Heart.icns");
    EXPECT_EQ(selectedIcon(*pane), "Heart");
    EXPECT_FALSE(QFile::exists(member.filePath("alice/Icon Overlay.icns")));
}

TEST_F(OverlaysPane, AnIconThatCannotBeWrittenIsToldInTheWindow) {
    logIn();
    defaults.setObject(iconRecord(0, 0, kLibrary + "/Shapes/Heart.icns"), key(userkeys::iconCaption));
    // The member's folder is a file: nothing can be written there.
    QFile blocker(member.filePath("alice"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto pane = makePane();
    // The view is shown so the failure message is created as a child of the pane's view, where the
    // test looks for it.
    pane->paneView()->show();
    EXPECT_FALSE(pane->importItem(kLibrary + "/Faces/Smile.icns"));
    EXPECT_EQ(pane->iconPath(), kLibrary + "/Shapes/Heart.icns");
    const auto boxes = pane->paneView()->findChildren<QMessageBox *>();
    // Exactly one message box: a single failure must not stack alerts.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->text(), "The icon could not be imported");
}

// The import sheet is a QFileDialog. Accepting it must report a folder just as it reports a file,
// through fileSelected.
TEST(OverlaysImportSheet, ImportTakesTheSelectedFileOrFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder"));
    QFile file(dir.filePath("picture.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &item : {dir.filePath("Folder"), dir.filePath("picture.png")}) {
        QWidget window;
        IconImportSheet sheet(&window);
        QString chosen;
        QObject::connect(&sheet, &QFileDialog::fileSelected, [&](const QString &path) { chosen = path; });
        sheet.setDirectory(dir.path());
        sheet.selectFile(item);
        sheet.accept();
        EXPECT_EQ(chosen, item);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
}

// The font panel and the colour panel are looked up by object name in the pane's window. The test
// emits their selection signals to stand for the user's choice.
TEST_F(OverlaysPane, TheFontAndColourPanelsReachTheFieldAndTheWells) {
    logIn();
    TextCaption caption;
    caption.setEnabled(false);
    defaults.setObject(caption.dictionary(), key(userkeys::textCaption));
    auto pane = makePane();
    QWidget *window = pane->paneView()->window();

    // Opening the font panel must leave a QFontDialog named fontPanel in the window.
    pane->selectFont();
    auto *fonts = window->findChild<QFontDialog *>("fontPanel");
    ASSERT_TRUE(fonts);
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(20);
    emit fonts->fontSelected(chosen);
    EXPECT_EQ(control<QLineEdit>(*pane, "fontField")->text(), "DejaVu Serif 20");
    // The caption text field stays enabled after a font is chosen, because the session is running
    // and a text record is stored.
    EXPECT_TRUE(control<QLineEdit>(*pane, "captionTextField")->isEnabled());

    control<ColorWell>(*pane, "backgroundColorWell")->click();
    auto *colours = window->findChild<QColorDialog *>("colorPanel");
    ASSERT_TRUE(colours);
    // The background well's panel must offer alpha, or a translucent background could not be
    // picked.
    EXPECT_TRUE(colours->testOption(QColorDialog::ShowAlphaChannel));
    emit colours->colorSelected(QColor(255, 0, 0, 128));
    pane->savePreferenceData();

    TextCaption back;
    back.initWithDictionary(storedRecord(userkeys::textCaption));
    EXPECT_EQ(back.font()->family(), "DejaVu Serif");
    EXPECT_EQ(back.font()->pointSizeF(), 20);
    ASSERT_TRUE(back.backgroundColor());
    // QColor alpha 128 becomes 128/255, about 0.502, so the check allows a small rounding
    // tolerance. Red 255 becomes exactly 1.
    EXPECT_NEAR(back.backgroundColor()->alpha, 128.0 / 255, 0.01);
    EXPECT_EQ(back.backgroundColor()->red, 1);
}
