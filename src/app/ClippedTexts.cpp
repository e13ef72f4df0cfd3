/*
 * Finds the texts a window cuts short by measuring each widget's text with its own font against
 * the room its style gives it. Each Fit helper turns one kind of widget into a Fit, or into
 * nothing when that kind's text is not checked. in() then narrows the room by whatever ancestors
 * cut off (shownWidth). It reports the widget when the room is below the need or, failing that,
 * when a later sibling overlaps the text's area (coveringSibling). Tabs and menu-bar titles are
 * measured one by one inside in(), and a tool bar's extension button is reported whenever it
 * shows.
 */
#include "app/ClippedTexts.h"

#include "ui/HyperlinkButton.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <optional>

namespace {

// A title as shown: mnemonic marks dropped, "&&" read as "&", the key named after a tab left out.
QString shown(const QString &title) {
    // Keeps only what comes before the first tab, then drops each '&' and keeps the character
    // after it, so "Save && &Quit\tCtrl+Q" gives "Save & Quit"; the break drops a lone '&' at the
    // end.
    QString text;
    const QString line = title.section(QLatin1Char('\t'), 0, 0);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('&') && ++i == line.size()) break;
        text += line.at(i);
    }
    return text;
}

// Measures the widest of the lines parted by newlines; an empty text is one empty line and
// measures 0.
int widest(const QFontMetrics &metrics, const QString &text) {
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// One widget's text as measured; in() reports it when width ends below needed.
struct Fit {
    QString text;
    int width = 0;  // the room the text has
    int needed = 0; // the room it needs
    QRect area;     // where the text is drawn, in the widget
};

// Where a text of that width goes in a rectangle.
QRect placed(const QWidget *widget, Qt::Alignment alignment, int needed, const QRect &room) {
    // The box is one font line tall and as wide as the text, but never wider than the room, so the
    // overlap test only looks where text can be drawn.
    return QStyle::alignedRect(widget->layoutDirection(), alignment,
                               QSize(std::min(needed, room.width()), widget->fontMetrics().height()), room);
}

std::optional<Fit> labelFit(const QLabel *label) {
    // Wrapped and rich text lay themselves out in the width they get; pictures have no text.
    if (label->text().isEmpty() || label->wordWrap() ||
        (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text())))
        return std::nullopt;
    // A label reads '&' as a mnemonic mark only when it has a buddy; without one the '&' shows as
    // written and is measured as such.
    const QString text = label->buddy() ? shown(label->text()) : label->text();
    const int needed = widest(label->fontMetrics(), text);
    // The room is the contents width less the margin on both sides and the indent; a negative
    // indent counts as 0.
    return Fit{text, label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent()),
               needed, placed(label, label->alignment(), needed, label->contentsRect())};
}

std::optional<Fit> pushButtonFit(const QPushButton *button) {
    if (button->text().isEmpty()) return std::nullopt;
    // A link draws its title itself, in its own font.
    if (const auto *link = qobject_cast<const HyperlinkButton *>(button))
        return Fit{link->text(), link->width(), link->fittedWidth(), link->rect()};
    // The option copies what the button paints with, so the style's contents rectangle is the one
    // it draws the title in.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    if (button->menu()) option.features |= QStyleOptionButton::HasMenu;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int needed = widest(button->fontMetrics(), shown(button->text()));
    // An icon adds its width plus 4 pixels of spacing, and a menu adds the style's indicator
    // width.
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    if (button->menu())
        needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    return Fit{shown(button->text()), contents.width(), needed,
               placed(button, Qt::AlignCenter, needed, contents)};
}

// Check boxes, radio buttons and tool buttons are judged by the width their size hint asks for
// against the width they got; the area is the whole button.
std::optional<Fit> hintedFit(const QAbstractButton *button) {
    if (button->text().isEmpty()) return std::nullopt;
    // An icon-only tool button shows no text, so there is nothing to clip.
    if (const auto *tool = qobject_cast<const QToolButton *>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return std::nullopt;
    return Fit{shown(button->text()), button->width(), button->sizeHint().width(), button->rect()};
}

std::optional<Fit> popUpFit(const QComboBox *popUp) {
    // An editable pop-up has no current text drawn by the style, and an empty one has nothing to
    // cut.
    if (popUp->isEditable() || popUp->currentText().isEmpty()) return std::nullopt;
    QStyleOptionComboBox option;
    option.initFrom(popUp);
    option.currentText = popUp->currentText();
    option.currentIcon = popUp->itemIcon(popUp->currentIndex());
    option.iconSize = popUp->iconSize();
    // The edit-field rectangle is where the style draws the current text; it also serves as the
    // area for the overlap test.
    const QRect field =
        popUp->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popUp);
    int needed = popUp->fontMetrics().horizontalAdvance(popUp->currentText());
    if (!option.currentIcon.isNull()) needed += popUp->iconSize().width() + 4;
    return Fit{popUp->currentText(), field.width(), needed, field};
}

// Where an ancestor cuts the widget off (a scrolled view's contents excepted: they scroll into sight).
int shownWidth(const QWidget *widget, const QWidget *window) {
    // Intersects the widget's rectangle with each ancestor's rectangle, mapped into the widget's
    // coordinates, up to and including the window's own.
    QRect visible = widget->rect();
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent) break;
        // Once the chain reaches a scroll area's child, the whole width counts as shown.
        if (qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())) return widget->width();
        visible &= QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    return visible.width();
}

// A visible widget beside it, stacked above it, over that part of it: a badge over a button.
const QWidget *coveringSibling(const QWidget *widget, const QRect &area) {
    const QWidget *parent = widget->parentWidget();
    if (!parent || area.isEmpty()) return nullptr;
    // Moves the area into the parent's coordinates so it can be compared with the siblings'
    // geometry.
    const QRect over = area.translated(widget->pos());
    const QObjectList &siblings = parent->children();
    // Only siblings after the widget in the parent's children are checked, since Qt stacks later
    // siblings above earlier ones.
    for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
        const auto *other = qobject_cast<const QWidget *>(siblings.at(i));
        if (other && !other->isWindow() && other->isVisible() && other->geometry().intersects(over))
            return other;
    }
    return nullptr;
}

QJsonObject entry(const char *kind, const QWidget *widget, const Fit &fit) {
    return {{QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("class"), QLatin1String(widget->metaObject()->className())},
            {QStringLiteral("name"), widget->objectName()},
            {QStringLiteral("text"), fit.text},
            {QStringLiteral("width"), fit.width},
            {QStringLiteral("needed"), fit.needed}};
}

} // namespace

QJsonArray ClippedTexts::in(const QWidget *window, const QString &kind) {
    QJsonArray clipped;
    const auto wanted = [&kind](const char *name) { return kind.isEmpty() || kind == QLatin1String(name); };
    const auto check = [&](const char *name, const QWidget *widget, std::optional<Fit> fit) {
        if (!fit || !wanted(name)) return;
        // The room shrinks by what ancestors cut off: room 100 in a widget 120 wide of which 80
        // shows gives min(100, 100 - 120 + 80) = 60.
        fit->width = std::min(fit->width, fit->width - widget->width() + shownWidth(widget, window));
        if (fit->width < fit->needed) {
            clipped.append(entry(name, widget, *fit));
        } else if (const QWidget *cover = coveringSibling(widget, fit->area)) {
            QJsonObject covered = entry(name, widget, *fit);
            covered.insert(QStringLiteral("coveredBy"), cover->objectName());
            clipped.append(covered);
        }
    };
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        // findChildren reaches every descendant, including dialogs parented to the window; widgets
        // in another top-level window are skipped.
        if (!widget->isVisible() || widget->window() != window) continue;
        // Branch order matters: push buttons go before the generic buttons, and the extension
        // button is matched by name before the tool-button branch would take it.
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            check("label", label, labelFit(label));
        else if (const auto *button = qobject_cast<const QPushButton *>(widget))
            check("button", button, pushButtonFit(button));
        else if (widget->objectName() == QLatin1String("qt_toolbar_ext_button") && wanted("button"))
            // A tool bar too narrow for its buttons hides the last ones behind this one.
            clipped.append(entry("button", widget, {QStringLiteral("»"), widget->width(), 0, {}}));
        else if (qobject_cast<const QToolButton *>(widget) || qobject_cast<const QCheckBox *>(widget) ||
                 qobject_cast<const QRadioButton *>(widget))
            check("button", widget, hintedFit(static_cast<const QAbstractButton *>(widget)));
        else if (const auto *popUp = qobject_cast<const QComboBox *>(widget))
            check("popup", popUp, popUpFit(popUp));
        else if (const auto *tabs = qobject_cast<const QTabBar *>(widget); tabs && wanted("tab")) {
            // A tab needs the text's advance plus the style's horizontal tab padding; the entry
            // names the bar and carries the tab's text.
            const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i)) continue;
                // Clipping to the bar's rectangle makes a tab scrolled partly out of the bar count
                // as narrower.
                const QRect tab = tabs->tabRect(i) & tabs->rect();
                const QString text = shown(tabs->tabText(i));
                const int needed = tabs->fontMetrics().horizontalAdvance(text) + space;
                if (tab.width() < needed)
                    clipped.append(entry("tab", tabs, {text, tab.width(), needed, tab}));
            }
        } else if (const auto *bar = qobject_cast<const QMenuBar *>(widget); bar && wanted("menu")) {
            // Titles that do not fit go behind the bar's extension button.
            for (const QAction *title : bar->actions()) {
                if (!title->isVisible() || title->isSeparator()) continue;
                const QRect place = bar->actionGeometry(const_cast<QAction *>(title));
                // needed is 1 so that the entry reads as wanting room; the title counts as clipped
                // when its geometry is empty or leaves the bar's rectangle.
                const Fit fit{shown(title->text()), place.width(), 1, place};
                if (place.isEmpty() || !bar->rect().contains(place)) {
                    clipped.append(entry("menu", bar, fit));
                } else if (const QWidget *cover = coveringSibling(bar, place)) {
                    QJsonObject covered = entry("menu", bar, fit);
                    covered.insert(QStringLiteral("coveredBy"), cover->objectName());
                    clipped.append(covered);
                }
            }
        }
    }
    return clipped;
}
