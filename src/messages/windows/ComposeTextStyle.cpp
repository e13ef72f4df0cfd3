/*
 * Holds one kind's writing style for the loaded member, reads and writes it in the user defaults
 * under keys built by key(), and paints it onto a QTextEdit. load() must come first for choices to
 * be stored: until a non-empty member is loaded, every setter changes only the values in memory.
 * The panels are non-blocking dialogs, and a chosen value goes through the same setters, so it is
 * stored exactly as a direct call would store it.
 */
#include "messages/windows/ComposeTextStyle.h"

#include "foundation/Color.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsExtensions.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Rebuilds the colour from red, green and blue alone, so any alpha picked in a colour panel
// becomes fully opaque.
QColor opaque(const QColor &color) {
    return QColor(color.red(), color.green(), color.blue());
}

} // namespace

ComposeTextStyle::ComposeTextStyle(const QString &kind, const QFont &defaultFont)
    : kind_(kind)
    , font_(defaultFont) {}

QString ComposeTextStyle::key(const char *what) const {
    // For kind "VMail", what "TextColor" and member "m1" this gives "VMailTextColor_m1"; with no
    // member it gives an empty key, which load and the setters avoid by checking member_ first.
    return member_.isEmpty() ? QString() : kind_ + QLatin1String(what) + QLatin1Char('_') + member_;
}

void ComposeTextStyle::load(const QString &member) {
    member_ = member;
    if (member_.isEmpty()) return;
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString family = defaults.stringForKey(key("FontName"));
    const double size = defaults.doubleForKey(key("FontSize"));
    // A saved font is taken only when all three conditions hold; otherwise the font already held
    // stays, which is the constructor's default unless an earlier load replaced it.
    if (!family.isEmpty() && size > 0 && QFontDatabase::hasFamily(family)) {
        QFont saved(family);
        saved.setPointSizeF(size);
        font_ = saved;
    }
    // Each colour is replaced only when a value is stored under its key, so a missing one keeps
    // its earlier value.
    if (const auto color = userdefaultsextensions::colorForKey(defaults, key("TextColor")))
        textColor_ = color->toQColor();
    if (const auto color = userdefaultsextensions::colorForKey(defaults, key("BackgroundColor")))
        backgroundColor_ = color->toQColor();
}

void ComposeTextStyle::setFont(const QFont &font) {
    font_ = font;
    if (member_.isEmpty()) return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setString(font.family(), key("FontName"));
    defaults.setDouble(font.pointSizeF(), key("FontSize"));
}

void ComposeTextStyle::setTextColor(const QColor &color) {
    textColor_ = opaque(color);
    if (!member_.isEmpty())
        userdefaultsextensions::setColor(UserDefaults::standardUserDefaults(), Color::fromQColor(textColor_),
                                         key("TextColor"));
}

void ComposeTextStyle::setBackgroundColor(const QColor &color) {
    backgroundColor_ = opaque(color);
    if (!member_.isEmpty())
        userdefaultsextensions::setColor(UserDefaults::standardUserDefaults(),
                                         Color::fromQColor(backgroundColor_), key("BackgroundColor"));
}

void ComposeTextStyle::applyTo(QTextEdit *text) const {
    if (!text) return;
    QTextCharFormat format;
    format.setFont(font_);
    format.setForeground(textColor_);
    QTextCursor all(text->document());
    // Selecting the whole document and setting the format replaces every run's font and colour, so
    // text pasted or inserted in another style takes this one.
    all.select(QTextCursor::Document);
    all.setCharFormat(format);
    // The current format decides how the next typed text looks, and the default font covers an
    // empty document.
    text->setCurrentCharFormat(format);
    text->document()->setDefaultFont(font_);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, backgroundColor_);
    palette.setColor(QPalette::Text, textColor_);
    text->setPalette(palette);
    text->viewport()->update();
}

void ComposeTextStyle::openFontPanel(QWidget *window, QObject *context,
                                     const std::function<void()> &changed) {
    auto *dialog = new QFontDialog(font_, window);
    // The dialog deletes itself when closed, and open() shows it without blocking, so this returns
    // at once and the choice arrives through the signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With context as the receiver, the handler is dropped if context is destroyed before a font
    // is chosen.
    QObject::connect(dialog, &QFontDialog::fontSelected, context, [this, changed](const QFont &font) {
        setFont(font);
        if (changed) changed();
    });
    dialog->open();
}

void ComposeTextStyle::openColorPanel(bool text, QWidget *window, QObject *context,
                                      const std::function<void()> &changed) {
    auto *dialog = new QColorDialog(text ? textColor_ : backgroundColor_, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QColorDialog::colorSelected, context,
                     [this, text, changed](const QColor &color) {
                         if (text)
                             setTextColor(color);
                         else
                             setBackgroundColor(color);
                         if (changed) changed();
                     });
    dialog->open();
}
