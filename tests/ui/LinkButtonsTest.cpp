/*
 * Tests the link-like widgets. HyperlinkButton is checked for fitting its title, its address and
 * bounded size hints, and ToolbarButton for being enabled through the window's MenuValidator
 * delegate. HyperlinkButtonCell is checked for how it draws and clicks while pressed and dragged.
 * The colour tests grab the shown window as an image and use textcontrast to find the text pixels
 * in a widget's area and rate them against the background by contrast ratio. The window therefore
 * has to be shown and its events processed before each grab, or the picture holds nothing drawn.
 */
#include "platform/NotificationCenter.h"
#include "support/TextContrast.h"
#include "ui/HyperlinkButton.h"
#include "ui/HyperlinkButtonCell.h"
#include "ui/LinkStyle.h"
#include "ui/MenuValidator.h"
#include "ui/ToolbarButton.h"
#include "ui/UINotifications.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

// configAsURLLink shrinks the button to fittedWidth, capped by maxWidth, and moves it so the edge
// or centre named by its alignment stays put. For example, at x 100 and width 100 the centre is
// 150, so a fitted width w puts x at 150 - w/2.
TEST(HyperlinkButton, FitsItsTitleByAlignment) {
    QWidget window;
    auto *centred = new HyperlinkButton(&window);
    centred->setText(QStringLiteral("Forgot"));
    centred->setAlignment(Qt::AlignHCenter);
    centred->setGeometry(100, 10, 100, 20);
    const int w = centred->fittedWidth();
    ASSERT_LT(w, 100);
    centred->configAsURLLink();
    EXPECT_EQ(centred->width(), w);
    EXPECT_EQ(centred->x(), 100 + 50 - w / 2) << "keeps its centre";

    centred->setGeometry(100, 10, 100, 20);
    // With maxWidth below the fitted width, the centred button takes maxWidth instead and still
    // keeps its centre at 150.
    centred->setMaxWidth(w - 10);
    centred->configAsURLLink();
    EXPECT_EQ(centred->width(), w - 10);
    EXPECT_EQ(centred->x(), 100 + 50 - (w - 10) / 2);

    auto *right = new HyperlinkButton(&window);
    right->setText(QStringLiteral("Forgot"));
    right->setAlignment(Qt::AlignRight);
    right->setGeometry(100, 10, 100, 20);
    right->configAsURLLink();
    EXPECT_EQ(right->x() + right->width(), 200) << "keeps its right edge";

    // A left-aligned button keeps its x and takes its full fitted width, even over a maxWidth of
    // 10 and a geometry only 20 wide.
    auto *left = new HyperlinkButton(&window);
    left->setText(QStringLiteral("a title much longer than the button is wide"));
    left->setGeometry(100, 10, 20, 20);
    left->setMaxWidth(10);
    left->configAsURLLink();
    EXPECT_EQ(left->x(), 100);
    EXPECT_EQ(left->width(), left->fittedWidth()) << "a left-aligned button ignores maxWidth";
}

// url() is empty for a title that is not an address, and gotoURL() then returns false. A title
// that is an address serves as the url until setUrl stores another, which takes its place.
TEST(HyperlinkButton, ItsAddressIsTheStoredOneOrAValidTitle) {
    HyperlinkButton button;
    button.setText(QStringLiteral("not an address"));
    EXPECT_TRUE(button.url().isEmpty());
    EXPECT_FALSE(button.gotoURL());
    button.setText(QStringLiteral("https://example.com/forgot"));
    EXPECT_EQ(button.url(), QUrl(QStringLiteral("https://example.com/forgot")));
    button.setUrl(QUrl(QStringLiteral("http://example.com/other")));
    EXPECT_EQ(button.url(), QUrl(QStringLiteral("http://example.com/other")));
}

// A link's title reads on what lies behind it, on a light window as on a dark one: the link button, a
// button given the link style, and a link cell in a list.
TEST(LinkColours, LinksReadOnLightAndDarkPalettes) {
    // Window is the colour behind the button and the styled push button, and Base is the colour
    // behind the list's cell, so each widget is measured against its own background.
    const struct {
        const char *name;
        QColor window;
        QColor base;
    } palettes[] = {{"light", QColor(0xef, 0xef, 0xef), Qt::white},
                    {"dark", QColor(0x2b, 0x2b, 0x2b), QColor(0x1e, 0x1e, 0x1e)}};
    for (const auto &p : palettes) {
        SCOPED_TRACE(p.name);
        QWidget window;
        QPalette colours;
        colours.setColor(QPalette::Window, p.window);
        colours.setColor(QPalette::Base, p.base);
        window.setPalette(colours);
        window.setAutoFillBackground(true);
        window.resize(320, 200);
        auto *hyperlink = new HyperlinkButton(&window);
        hyperlink->move(10, 10);
        hyperlink->setTitleAsLink(QStringLiteral("Forgot your password?"));
        auto *styled = new QPushButton(QStringLiteral("Account Help"), &window);
        styled->setFlat(true);
        styled->setGeometry(10, 40, 150, 24);
        linkstyle::setLinkStyle(styled);
        auto *list = new QListWidget(&window);
        list->setGeometry(10, 80, 300, 100);
        list->setItemDelegate(new HyperlinkButtonCell(list));
        list->addItem(QStringLiteral("http://example.org/profile"));
        window.show();
        // Lets the window lay out and paint before the grab below.
        QCoreApplication::processEvents();

        const QImage shot = window.grab().toImage();
        // The contrast that textcontrast::strongest reports for each area against its background
        // must reach kMinimumContrast.
        EXPECT_GE(textcontrast::strongest(shot, hyperlink->geometry(), p.window),
                  readablecolors::kMinimumContrast);
        EXPECT_GE(textcontrast::strongest(shot, styled->geometry(), p.window),
                  readablecolors::kMinimumContrast);
        // visualItemRect is in viewport coordinates; moving it by the viewport's origin in the
        // window puts it in the screenshot's coordinates.
        const QRect cell =
            list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(&window, QPoint()));
        EXPECT_GE(textcontrast::strongest(shot, cell, p.base), readablecolors::kMinimumContrast);
    }
}

// Links and a fixed colour on a tab's page read on the pane the style paints there, whatever colour the
// window around it has: the pane of a dark look whose buttons are lighter than its window is lighter too.
TEST(LinkColours, LinksOnATabPageReadOnThePanePaintedThere) {
    // In the third look the window is darker than its buttons, and the pane painted on a tab page
    // is then lighter than the window. Text coloured only for the window colour could fall short
    // of the contrast there.
    const struct {
        const char *name;
        QColor window;
        QColor button;
    } looks[] = {{"light", QColor(0xef, 0xef, 0xef), QColor(0xef, 0xef, 0xef)},
                 {"dark, panes as the window", QColor(53, 53, 53), QColor(53, 53, 53)},
                 {"dark, panes lighter than the window", QColor(0x22, 0x20, 0x20), QColor(0x42, 0x42, 0x45)}};
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        // A widget does not own the style it is given; this one outlives the window.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QWidget window;
        window.setStyle(fusion.get());
        QPalette colours;
        colours.setColor(QPalette::Window, look.window);
        colours.setColor(QPalette::Button, look.button);
        // The label text of the window is chosen to read on the window colour itself, not on the
        // pane.
        colours.setColor(QPalette::WindowText, readablecolors::textOn(look.window, QColor()));
        window.setPalette(colours);
        auto *tabs = new QTabWidget(&window);
        tabs->setGeometry(0, 0, 320, 200);
        auto *page = new QWidget;
        tabs->addTab(page, QStringLiteral("Login"));
        auto *hyperlink = new HyperlinkButton(page);
        hyperlink->move(10, 10);
        hyperlink->setTitleAsLink(QStringLiteral("Forgot your password?"));
        auto *styled = new QPushButton(QStringLiteral("Account Help"), page);
        styled->setFlat(true);
        styled->setGeometry(10, 40, 150, 24);
        linkstyle::setLinkStyle(styled);
        auto *green = new QLabel(QStringLiteral("Member since 2001"), page);
        green->setGeometry(10, 70, 200, 24);
        // A fixed green must still be readable on whichever pane lies behind the label.
        readablecolors::setWindowText(*green, QColor(0, 0x80, 0));
        window.resize(320, 200);
        window.show();
        QCoreApplication::processEvents();

        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QWidget *text : std::initializer_list<QWidget *>{hyperlink, styled, green}) {
            const QRect area(text->mapTo(&window, QPoint()), text->size());
            // The pane is taken as the commonest colour in each widget's area of the screenshot
            // rather than from the palette, so the test measures what was actually painted. At
            // least one ink must be found, and every ink must meet the minimum ratio against that
            // pane.
            const QColor pane = textcontrast::commonest(shot, area);
            const QList<textcontrast::Ink> inks = textcontrast::inks(shot, area, pane);
            ASSERT_FALSE(inks.isEmpty());
            for (const textcontrast::Ink &ink : inks)
                EXPECT_GE(readablecolors::contrastRatio(ink.color, pane), readablecolors::kMinimumContrast)
                    << ink.color.name().toStdString() << " on " << pane.name().toStdString();
        }
    }
}

namespace {
// Allows only actions whose objectName is listed, and counts how often it is asked, so a test can
// check whether the button consulted it at all.
struct Delegate : MenuValidator {
    QStringList allowed;
    int asked = 0;
    bool validateMenuItem(const QAction &item) override {
        ++asked;
        return allowed.contains(item.objectName());
    }
};
} // namespace

TEST(ToolbarButton, WithoutTargetItFollowsTheWindowDelegate) {
    QWidget window;
    Delegate delegate;
    // Registered for the window; a button given no target asks this delegate.
    MenuValidator::setWindowDelegate(&window, &delegate);
    auto *button = new ToolbarButton(&window);
    button->setAction(QStringLiteral("addPal:"));
    // awakeFromNib validates at once. With an empty allowed list the button is disabled, and
    // WA_SetCursor is unset, so it has no cursor of its own.
    button->awakeFromNib();
    EXPECT_FALSE(button->isEnabled()) << "refused at once";
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor)) << "no hand cursor while disabled";

    delegate.allowed << QStringLiteral("addPal:");
    // Posting the validate notification makes the button ask again; now allowed, it is enabled and
    // shows the pointing hand.
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ToolbarButton, WithATargetItNeverAsks) {
    QWidget window;
    Delegate delegate;
    MenuValidator::setWindowDelegate(&window, &delegate);
    auto *button = new ToolbarButton(&window);
    // Given the window as its target, the button is enabled without asking the delegate, either at
    // awakeFromNib or on the notification.
    button->setAction(QStringLiteral("addPal:"), &window);
    button->awakeFromNib();
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons));
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_TRUE(button->isEnabled());
}

// No delegate is registered for this window, so nothing allows the action and the button stays
// disabled.
TEST(ToolbarButton, AWindowWithoutDelegateDisablesIt) {
    QWidget window;
    auto *button = new ToolbarButton(&window);
    button->setAction(QStringLiteral("addPal:"));
    button->awakeFromNib();
    EXPECT_FALSE(button->isEnabled());
}

TEST(HyperlinkButton, InALayoutALongTitleNeitherWidensItsWindowNorIsMeasuredWhole) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *link = new HyperlinkButton(&window);
    column->addWidget(link, 0, Qt::AlignLeft);
    // A title of over 200,000 letters. The hints must stay within kWidestHintCharacters and
    // kNarrowestCharacters average characters plus 4 pixels, and fittedWidth within twice
    // kMostDrawnCharacters, while text() and url() still hold the whole title.
    const QString title = QStringLiteral("http://home.invalid/") + QString(200000, QLatin1Char('h'));
    link->setTitleAsLink(title);
    const int average = QFontMetrics(link->font()).averageCharWidth();
    EXPECT_LE(link->sizeHint().width(), average * HyperlinkButton::kWidestHintCharacters + 4);
    EXPECT_LE(link->minimumSizeHint().width(), average * HyperlinkButton::kNarrowestCharacters + 4);
    EXPECT_LE(link->fittedWidth(), average * 2 * HyperlinkButton::kMostDrawnCharacters);
    window.adjustSize();
    window.show();
    // The window laid out around the link stays within the widest hint plus 40 pixels.
    EXPECT_LE(window.width(), average * HyperlinkButton::kWidestHintCharacters + 40);
    EXPECT_EQ(link->text(), title);
    EXPECT_EQ(link->url(), QUrl(title));

    // A short title asks for just its width.
    link->setTitleAsLink(QStringLiteral("Home"));
    // For a short title the size hint is exactly its fitted width, with no bound coming into play.
    EXPECT_EQ(link->sizeHint().width(), link->fittedWidth());
}

namespace {

// Whether the colour of the text drawn in the area is the colour (as drawn: within a step of rounding).
bool inkIs(const QImage &picture, const QRect &area, const QColor &background, const QColor &color) {
    // Only the first ink found counts, and it matches when each channel lies within 3 of the
    // expected colour. No ink at all is a mismatch.
    const QList<textcontrast::Ink> inks = textcontrast::inks(picture, area, background);
    if (inks.isEmpty()) return false;
    const QColor ink = inks.first().color;
    return std::abs(ink.red() - color.red()) <= 3 && std::abs(ink.green() - color.green()) <= 3 &&
           std::abs(ink.blue() - color.blue()) <= 3;
}

} // namespace

// A momentary-change link cell: the title in the link colour, in the highlight colour while the mouse is
// pressed on it and stays over it; a release over the pressed cell clicks it once, a release elsewhere
// does nothing, and a cell without a title takes no press.
TEST(HyperlinkButtonCell, ShowsTheHighlightWhilePressedOverItAndClicksOnReleaseOverIt) {
    // Column 0 holds two titled cells; column 1 holds no items and gives the cell without a title.
    // Selection and editing are turned off so presses neither select nor edit.
    QStandardItemModel model(2, 2);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Server One")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("Server Two")));
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->setDefaultSectionSize(160);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *cell = new HyperlinkButtonCell(&view);
    view.setItemDelegate(cell);
    QList<QModelIndex> clicks;
    QObject::connect(cell, &HyperlinkButtonCell::linkClicked, [&](const QModelIndex &i) { clicks << i; });
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QWidget *viewport = view.viewport();
    const QModelIndex one = model.index(0, 0);
    const QRect title = view.visualRect(one);
    const QPoint inside = title.center();
    const QPoint other = view.visualRect(model.index(1, 0)).center();
    const QPoint empty = view.visualRect(model.index(0, 1)).center();
    const QColor base = viewport->palette().color(QPalette::Base);
    // Both colours are compared as readableOn adjusts them against the base, which is how they are
    // drawn. They must differ, or the highlight could not be told apart from the link.
    const QColor link = readablecolors::readableOn(cell->textColor(), base);
    const QColor highlight = readablecolors::readableOn(cell->highlightColor(), base);
    ASSERT_NE(link, highlight);
    // Processes pending events before each grab, so the repaint after the last mouse event is in
    // the picture.
    const auto shows = [&](const QColor &color) {
        QCoreApplication::processEvents();
        return inkIs(viewport->grab().toImage(), title, base, color);
    };
    EXPECT_TRUE(shows(link));

    // A press on the title highlights it; dragging off removes the highlight, and dragging back
    // restores it. Releasing over the title then clicks exactly once with that cell's index.
    QTest::mousePress(viewport, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(cell->isHighlighted(one));
    EXPECT_TRUE(shows(highlight)) << "pressed";
    QTest::mouseMove(viewport, other);
    EXPECT_FALSE(cell->isHighlighted(one));
    EXPECT_TRUE(shows(link)) << "dragged off";
    QTest::mouseMove(viewport, inside);
    EXPECT_TRUE(shows(highlight)) << "dragged back";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(shows(link)) << "released";
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first(), one);

    // Pressed, then released over another cell: no click is made and the title returns to the link
    // colour.
    QTest::mousePress(viewport, Qt::LeftButton, {}, inside);
    QTest::mouseMove(viewport, other);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, other);
    EXPECT_EQ(clicks.size(), 1) << "released over another cell";
    EXPECT_TRUE(shows(link));

    // A press and release on the cell in column 1, which has no title, make no click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, empty);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, empty);
    EXPECT_EQ(clicks.size(), 1) << "a cell without a title";
}
