/*
 * Fills the pane's controls from the per-user text and icon caption records, lets the member pick
 * an icon from the library's category folders or import one, and writes the controls back into
 * those records. loadView builds the icon table and the category list and connects the controls.
 * setup then fills them, and only when live and only from records stored as maps; the controls of
 * a missing record are disabled. save lays each caption's dictionary over its stored record and
 * hands the caption to the camera when one is set.
 */
#include "setup/OverlaysPrefsPanel.h"

#include "application/AppController.h"
#include "media/IconCaption.h"
#include "media/TextCaption.h"
#include "media/VideoDigitizer.h"
#include "platform/IconFamily.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/SystemBeep.h"
#include "session/LoginSession.h"
#include "setup/IconImportSheet.h"
#include "ui/LineSpellingHighlighter.h"
#include "ui_OverlaysPrefsPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFontDialog>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// The slider's range; a stored width outside it is clamped when setupIconCaption sets the slider,
// so the next save writes the clamped value.
constexpr int kMinIconSize = 16;
constexpr int kMaxIconSize = 128;

// The names in a folder that do not begin with "." (directories or icon files), sorted.
QStringList entriesIn(const QString &folder, QDir::Filters filters, const QStringList &patterns = {}) {
    QStringList names;
    // NoDotAndDotDot drops only "." and ".."; the loop also drops every other name starting with a
    // dot. The sort ignores case, so "Animals", ".hidden", "birds" gives "Animals", "birds".
    const QFileInfoList entries =
        QDir(folder).entryInfoList(patterns, filters | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        if (!entry.fileName().startsWith(QLatin1Char('.'))) names << entry.fileName();
    return names;
}

// The stored record with what the caption holds laid over it: fields the caption does not know stay.
QVariantMap mergedRecord(QVariantMap stored, const QVariantMap &caption) {
    // Caption keys replace stored ones and stored keys the caption lacks stay: stored {a:1, b:2}
    // with caption {a:3} gives {a:3, b:2}.
    for (auto it = caption.begin(); it != caption.end(); ++it)
        stored.insert(it.key(), it.value());
    return stored;
}

} // namespace

// The base is built from collaborators.services before the members, so the services are read
// before c_ moves the collaborators away.
OverlaysPrefsPanel::OverlaysPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("OverlaysPrefsPanel"), tr("Overlays"), tr("Change overlay settings"),
                      QStringLiteral("PreferencesOverlays")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::OverlaysPrefsPanel>()) {}

OverlaysPrefsPanel::~OverlaysPrefsPanel() {
    // Drops the observer added in loadView, whose callback captures this, so a later notification
    // does not reach a destroyed pane.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString OverlaysPrefsPanel::installedIconLibrary() {
    const QString name = QStringLiteral("Icon Overlays");
    const QDir program(QCoreApplication::applicationDirPath());
    // A folder beside the executable wins, as in a build tree; otherwise the path is the shared
    // one, e.g. a program in /usr/bin gives /usr/share/orvo/Icon Overlays, whether or not it
    // exists.
    if (QFileInfo(program.filePath(name)).isDir()) return program.filePath(name);
    return QDir::cleanPath(program.filePath(QStringLiteral("../share/orvo/") + name));
}

int OverlaysPrefsPanel::iconPlacementItem(int verticalPosition, int horizontalPosition) {
    if (verticalPosition == Caption::Leading && horizontalPosition == Caption::Leading) return 0;
    if (verticalPosition == Caption::Leading && horizontalPosition == Caption::Trailing) return 1;
    if (verticalPosition == Caption::Trailing && horizontalPosition == Caption::Leading) return 2;
    // Every other pair, including values that are neither Leading nor Trailing, maps to bottom
    // right.
    return 3;
}

std::pair<int, int> OverlaysPrefsPanel::iconPositions(int item) {
    switch (item) {
    case 0:
        return {Caption::Leading, Caption::Leading};
    case 1:
        return {Caption::Leading, Caption::Trailing};
    case 2:
        return {Caption::Trailing, Caption::Leading};
    // Any other item, including -1 from a popup with no current item, gives bottom right; for
    // items 0 to 3 this undoes iconPlacementItem.
    default:
        return {Caption::Trailing, Caption::Trailing};
    }
}

std::optional<std::pair<QString, QString>> OverlaysPrefsPanel::librarySelection(const QString &library,
                                                                                const QString &path) {
    const QString prefix = library + QLatin1Char('/');
    // An empty library gives none, so a path in the member's folder is never taken for a library
    // icon.
    if (library.isEmpty() || path.isEmpty() || !path.startsWith(prefix)) return std::nullopt;
    const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
    // Only category/file directly under the library matches: library "/lib" with
    // "/lib/Animals/Cat.icns" gives ("Animals", "Cat"), while "/lib/Cat.icns" or a deeper path
    // gives none. completeBaseName strips only the last suffix.
    if (parts.size() != 2) return std::nullopt;
    return std::make_pair(parts[0], QFileInfo(parts[1]).completeBaseName());
}

std::optional<IconFamily> OverlaysPrefsPanel::iconFamilyForItem(const QString &path) {
    const QFileInfo item(path);
    if (!item.exists()) return std::nullopt;
    if (item.suffix().compare(QLatin1String("icns"), Qt::CaseInsensitive) == 0)
        return IconFamily::fromFile(path);
    // Any other existing file or folder gets the desktop's icon for it, drawn at each size the
    // family holds.
    const QIcon icon = QFileIconProvider().icon(item);
    if (icon.isNull()) return std::nullopt;
    QList<QImage> pictures;
    for (const int side : IconFamily::kSizes) {
        const QImage picture = icon.pixmap(QSize(side, side)).toImage();
        // Sizes the icon cannot draw are skipped; the rest are scaled to fit the square keeping
        // their shape, so one side may come out shorter.
        if (picture.isNull()) continue;
        pictures << (picture.size() == QSize(side, side)
                         ? picture
                         : picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return IconFamily::fromImages(pictures);
}

QString OverlaysPrefsPanel::libraryPath(const QString &category, const QString &icon) const {
    // The inverse of librarySelection: ("Animals", "Cat") gives "<library>/Animals/Cat.icns".
    return QStringLiteral("%1/%2/%3.icns").arg(c_.iconLibrary, category, icon);
}

void OverlaysPrefsPanel::loadView(QWidget &view) {
    InterfaceForm::setUp(*ui_, &view);
    QTableWidget *table = ui_->iconTable;
    table->setColumnCount(1);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(16);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont small = table->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    table->setFont(small);
    ui_->iconSizeSlider->setRange(kMinIconSize, kMaxIconSize);

    // The categories are read once, when the view is built; changeIconCategory runs before the
    // connections below, so the first category's icons are listed without any handler running.
    ui_->iconCategoryPopUp->addItems(entriesIn(c_.iconLibrary, QDir::Dirs));
    changeIconCategory();

    // activated fires only on the member's choice, not on setCurrentIndex, so setupIconSelection
    // reloads the icon list itself.
    connect(ui_->iconCategoryPopUp, &QComboBox::activated, this, &OverlaysPrefsPanel::changeIconCategory);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OverlaysPrefsPanel::tableViewSelectionDidChange);
    connect(ui_->iconSizeSlider, &QSlider::valueChanged, this, &OverlaysPrefsPanel::changeIconSize);
    connect(ui_->selectFontButton, &QPushButton::clicked, this, &OverlaysPrefsPanel::selectFont);
    connect(ui_->importButton, &QPushButton::clicked, this, &OverlaysPrefsPanel::importIcon);
    spelling_ = new LineSpellingHighlighter(ui_->captionTextField);
    // Re-reads the member's spelling setting whenever the program announces it changed.
    NotificationCenter::defaultCenter().addObserver(
        this, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
        [this](const Notification &) { updateSpellingCheckerPreference(); });
}

void OverlaysPrefsPanel::updateSpellingCheckerPreference() {
    LineSpellingHighlighter *spelling = spelling_;
    // Without a user name there is no per-user key, so the highlighter keeps its current state.
    if (!spelling || session().userName().isEmpty()) return;
    spelling->setContinuousSpellCheckingEnabled(
        defaults().boolForKey(AppController::spellingKey(session().userName())));
}

void OverlaysPrefsPanel::changeIconCategory() {
    const QString category = ui_->iconCategoryPopUp->currentText();
    // icons_ holds the names in table row order; tableViewSelectionDidChange maps a selected row
    // back through it. An empty category leaves both empty.
    icons_.clear();
    if (!category.isEmpty())
        for (const QString &file :
             entriesIn(QDir(c_.iconLibrary).filePath(category), QDir::Files, {QStringLiteral("*.icns")}))
            icons_ << QFileInfo(file).completeBaseName();
    QTableWidget *table = ui_->iconTable;
    // Blocked so that clearing the rows does not run the selection handler while icons_ and the
    // table disagree.
    const QSignalBlocker quiet(table->selectionModel());
    table->clearContents();
    table->setRowCount(int(icons_.size()));
    for (int row = 0; row < icons_.size(); ++row)
        table->setItem(row, 0, new QTableWidgetItem(icons_[row]));
}

void OverlaysPrefsPanel::tableViewSelectionDidChange() {
    const QModelIndexList rows = ui_->iconTable->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // The table allows one row, so the first selected row is the choice.
    const int row = rows.first().row();
    if (row >= 0 && row < icons_.size())
        setIconPath(libraryPath(ui_->iconCategoryPopUp->currentText(), icons_[row]));
}

void OverlaysPrefsPanel::setIconPath(const QString &path) {
    // An equal path is ignored so the preview is not reloaded; importItem sets the path itself
    // because a replaced file must be shown again.
    if (path == iconPath_) return;
    iconPath_ = path;
    ui_->iconPreview->setPath(path);
}

void OverlaysPrefsPanel::setupIconSelection() {
    const auto selection = librarySelection(c_.iconLibrary, iconPath_);
    // A path outside the library, such as an imported icon, leaves the popup and table as they
    // are.
    if (!selection) return;
    const int category = ui_->iconCategoryPopUp->findText(selection->first, Qt::MatchExactly);
    if (category < 0) return;
    ui_->iconCategoryPopUp->setCurrentIndex(category);
    changeIconCategory();
    const int row = int(icons_.indexOf(selection->second));
    // An icon missing from its category leaves the category shown with no row selected.
    if (row < 0) return;
    // The row is selected quietly so the handler does not set the path again.
    const QSignalBlocker quiet(ui_->iconTable->selectionModel());
    ui_->iconTable->selectRow(row);
    ui_->iconTable->scrollToItem(ui_->iconTable->item(row, 0));
}

void OverlaysPrefsPanel::changeIconSize() {
    // Also called directly by setupIconCaption, since setting the slider to its current value
    // emits nothing.
    const int size = ui_->iconSizeSlider->value();
    ui_->iconSizeField->setText(QString::number(size));
    ui_->iconPreview->setSize(size);
}

void OverlaysPrefsPanel::selectFont() {
    const std::optional<QFont> current = ui_->fontField->selectedFont();
    // Starts from the field's font, or the default font when it has none; the window-modal dialog
    // deletes itself when closed.
    auto *panel = new QFontDialog(current.value_or(QFont()), paneView()->window());
    panel->setObjectName(QStringLiteral("fontPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    // The panel's changes go to the font field.
    ui_->captionTextField->setEnabled(false);
    ui_->fontField->setFocus(Qt::OtherFocusReason);
    ui_->captionTextField->setEnabled(true);
    // fontSelected is emitted only when the dialog is accepted, so cancelling leaves the field
    // unchanged.
    connect(panel, &QFontDialog::fontSelected, ui_->fontField, &FontTextField::changeFont);
    panel->open();
}

void OverlaysPrefsPanel::importIcon() {
    auto *sheet = new IconImportSheet(paneView()->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The result of importItem is dropped here; a failure has already beeped or shown its alert.
    connect(sheet, &QFileDialog::fileSelected, this, [this](const QString &path) { importItem(path); });
    sheet->open();
}

bool OverlaysPrefsPanel::importItem(const QString &path) {
    const std::optional<IconFamily> family = iconFamilyForItem(path);
    if (!family || c_.memberFolder.isEmpty()) {
        systembeep::beep();
        return false;
    }
    // Every import goes to the same name, so a new one replaces the previous file.
    const QString target = QDir(c_.memberFolder).filePath(kImportedIconName);
    // mkpath also creates missing parent folders; a failure to create them or to write gives the
    // same alert.
    if (!QDir().mkpath(c_.memberFolder) || !family->writeToFile(target)) {
        refuse(tr("The icon could not be imported"),
               tr("The icon could not be saved in %1.").arg(QDir::toNativeSeparators(c_.memberFolder)));
        return false;
    }
    // The imported icon is no library icon; the handler that clearing triggers returns on an empty
    // selection.
    ui_->iconTable->clearSelection();
    iconPath_ = target;
    ui_->iconPreview->setPath(target); // the file may be the one shown before, now replaced
    return true;
}

void OverlaysPrefsPanel::setup(bool live) {
    // Not live: nothing is read, and every control of both captions ends up disabled.
    if (live) updateSpellingCheckerPreference();
    const bool text = live && setupTextCaption();
    const bool icon = live && setupIconCaption();
    if (!text)
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ui_->showTextCheckbox, ui_->captionTextField, ui_->selectFontButton, ui_->textPlacementPopUp,
                 ui_->textColorWell, ui_->backgroundColorWell})
            control->setEnabled(false);
    if (!icon)
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ui_->showIconCheckbox, ui_->iconCategoryPopUp, ui_->importButton, ui_->iconPlacementPopUp,
                 ui_->iconSizeSlider})
            control->setEnabled(false);
    // Imports need the member's folder, so the button stays off without one even when the icon
    // record loaded.
    if (c_.memberFolder.isEmpty()) ui_->importButton->setEnabled(false);
}

bool OverlaysPrefsPanel::setupTextCaption() {
    const QVariant stored = defaults().objectForKey(userKey(userkeys::textCaption));
    // A missing record, or one that is not a map, disables the text controls.
    if (stored.typeId() != QMetaType::QVariantMap) return false;
    TextCaption caption;
    caption.initWithDictionary(stored.toMap());
    ui_->showTextCheckbox->setChecked(caption.enabled());
    ui_->captionTextField->setText(caption.text());
    ui_->textColorWell->setColor(caption.foregroundColor());
    ui_->backgroundColorWell->setColor(caption.backgroundColor());
    // Without a font in the caption the field keeps its current font.
    if (const std::optional<QFont> font = caption.font()) ui_->fontField->setFont(*font);
    // Any nonzero position shows as bottom.
    ui_->textPlacementPopUp->setCurrentIndex(textPlacementItem(caption.verticalPosition()));
    return true;
}

bool OverlaysPrefsPanel::setupIconCaption() {
    const QVariant stored = defaults().objectForKey(userKey(userkeys::iconCaption));
    if (stored.typeId() != QMetaType::QVariantMap) return false;
    IconCaption caption;
    caption.initWithDictionary(stored.toMap());
    ui_->showIconCheckbox->setChecked(caption.enabled());
    ui_->iconSizeSlider->setValue(caption.width());
    // setIconPath comes before setupIconSelection, which reads iconPath_ to restore the category
    // and row.
    changeIconSize();
    ui_->iconPlacementPopUp->setCurrentIndex(
        iconPlacementItem(caption.verticalPosition(), caption.horizontalPosition()));
    setIconPath(caption.path());
    setupIconSelection();
    return true;
}

void OverlaysPrefsPanel::save(bool live) {
    // A pane filled outside a session writes nothing, even if a session started since.
    if (!live) return;
    saveTextCaption();
    saveIconCaption();
}

void OverlaysPrefsPanel::saveTextCaption() {
    const QString key = userKey(userkeys::textCaption);
    const QVariant stored = defaults().objectForKey(key);
    // Only an existing record is updated; a missing one is never created.
    if (stored.typeId() != QMetaType::QVariantMap) return;
    auto caption = std::make_shared<TextCaption>();
    caption->initWithDictionary(stored.toMap());
    caption->setEnabled(ui_->showTextCheckbox->isChecked());
    caption->setText(ui_->captionTextField->text());
    // Empty wells and an empty font field leave the stored values in place.
    if (const auto color = ui_->textColorWell->color()) caption->setForegroundColor(color);
    if (const auto color = ui_->backgroundColorWell->color()) caption->setBackgroundColor(color);
    if (const auto font = ui_->fontField->selectedFont()) caption->setFont(font);
    // Item 1 stores 2 (bottom); any other item, including -1, stores 0 (top).
    caption->setVerticalPosition(textVerticalPosition(ui_->textPlacementPopUp->currentIndex()));
    defaults().setObject(mergedRecord(stored.toMap(), caption->dictionary()), key);
    // The camera gets the same shared caption that was stored.
    if (c_.camera) c_.camera->setTextCaption(caption);
}

void OverlaysPrefsPanel::saveIconCaption() {
    const QString key = userKey(userkeys::iconCaption);
    const QVariant stored = defaults().objectForKey(key);
    if (stored.typeId() != QMetaType::QVariantMap) return;
    auto caption = std::make_shared<IconCaption>();
    caption->initWithDictionary(stored.toMap());
    caption->setEnabled(ui_->showIconCheckbox->isChecked());
    caption->setWidth(ui_->iconSizeSlider->value());
    // Icons are square: the one slider sets both sides.
    caption->setHeight(ui_->iconSizeSlider->value());
    const auto [vertical, horizontal] = iconPositions(ui_->iconPlacementPopUp->currentIndex());
    caption->setVerticalPosition(vertical);
    caption->setHorizontalPosition(horizontal);
    // With no path chosen the stored one stays.
    if (!iconPath_.isEmpty()) caption->setPath(iconPath_);
    defaults().setObject(mergedRecord(stored.toMap(), caption->dictionary()), key);
    if (c_.camera) c_.camera->setIconCaption(caption);
}
