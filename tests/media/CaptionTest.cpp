// Captions drawn into camera frames: where they go and where they are cut off, how the box and text
// mix with the picture, what they keep in their records, and icons from icon-family files.
#include "FrameFixture.h"
#include "media/ColorArchive.h"
#include "media/IconCaption.h"
#include "media/TextCaption.h"
#include "platform/UserDefaults.h"
#include "support/EventWait.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A frame buffer that tells which part of it a caption changed.
struct Frame : FrameFixture {
    using FrameFixture::FrameFixture;
    // The smallest rectangle holding every pixel that is not the background colour.
    QRect changed(QColor background = Qt::black) const {
        // Starts empty and grows by union with each differing pixel, so a frame with nothing drawn
        // gives an empty QRect.
        QRect box;
        for (int y = 0; y < surface.bounds.height(); ++y)
            for (int x = 0; x < surface.bounds.width(); ++x)
                if (at(x, y) != background) box |= QRect(x, y, 1, 1);
        return box;
    }
};

// Auto sizing is off, so the box is exactly the given size. A single fill colour makes every pixel
// of the box change, which keeps placement checks apart from how the font renders.
std::shared_ptr<TextCaption> boxCaption(QSize size, Color colour) {
    auto caption = std::make_shared<TextCaption>();
    caption->setText(QStringLiteral("Hello"));
    caption->setAutoSize(false);
    caption->setWidth(size.width());
    caption->setHeight(size.height());
    // Text and box in one colour: the whole caption rectangle takes it.
    caption->setForegroundColor(colour);
    caption->setBackgroundColor(colour);
    return caption;
}

} // namespace

// Expected rectangles are on the default 320×240 black frame. Bottom centre with 240×24 gives left
// (320 − 240) / 2 = 40 and top 240 − 24 = 216. Middle right with 100×20 gives 320 − 100 = 220 and
// (240 − 20) / 2 = 110. Clipped cases keep only the overlap: (300, 230) with 64×24 leaves 20×10,
// and (−10, −20) with 40×40 leaves 30×20.
TEST(TextCaption, IsPlacedByItsPositionAndCutOffAtTheFrameEdges) {
    const struct {
        const char *name;
        bool autoPosition;
        int vertical, horizontal;
        QPoint position; // h, v
        QSize size;
        QRect shows;
    } cases[] = {
        {"bottom centre", true, 2, 1, {}, {240, 24}, QRect(40, 216, 240, 24)},
        {"top left", true, 0, 0, {}, {64, 20}, QRect(0, 0, 64, 20)},
        {"middle right", true, 1, 2, {}, {100, 20}, QRect(220, 110, 100, 20)},
        {"10 down and 20 right", false, 0, 0, {20, 10}, {50, 30}, QRect(20, 10, 50, 30)},
        {"past the bottom right corner", false, 0, 0, {300, 230}, {64, 24}, QRect(300, 230, 20, 10)},
        {"before the top left corner", false, 0, 0, {-10, -20}, {40, 40}, QRect(0, 0, 30, 20)},
        {"wider than the frame", true, 2, 1, {}, {400, 24}, QRect(0, 216, 320, 24)},
        {"entirely outside", false, 0, 0, {400, 10}, {40, 40}, QRect()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame;
        // Opaque green becomes QColor(0, 255, 0) in the frame, which is what the corner checks
        // expect.
        auto caption = boxCaption(c.size, Color{0, 1, 0, 1});
        caption->setAutoPosition(c.autoPosition);
        caption->setVerticalPosition(c.vertical);
        caption->setHorizontalPosition(c.horizontal);
        caption->setPosition(c.position);
        caption->draw(frame.surface, frame.surface.bounds);
        EXPECT_EQ(frame.changed(), c.shows);
        // Checking both corners shows the box is filled out to its clipped edges. This is skipped
        // for the case that lands entirely outside, whose QRect() has no corners.
        if (!c.shows.isEmpty()) {
            EXPECT_EQ(frame.at(c.shows.left(), c.shows.top()), QColor(0, 255, 0));
            EXPECT_EQ(frame.at(c.shows.right(), c.shows.bottom()), QColor(0, 255, 0));
        }
    }
}

TEST(TextCaption, DefaultCaptionSitsCentredOnTheBottomEdgeWithTwoPixelsAroundItsText) {
    Frame frame;
    TextCaption caption;
    caption.setText(QStringLiteral("I like it"));
    caption.draw(frame.surface, frame.surface.bounds);
    const QRect box = frame.changed();
    ASSERT_FALSE(box.isEmpty());
    // 239 is the frame's last row. Centring allows one pixel of slack, comparing the left margin
    // with 319 minus the right edge.
    EXPECT_EQ(box.bottom(), 239);
    EXPECT_LE(std::abs(box.left() - (319 - box.right())), 1) << "centred";
    // The box is blue; yellow text (and its smoothed edge) keeps two columns clear on each side.
    int yellow = 0;
    // Columns with red below 40 are blue box, not yellow text. A pixel counts as yellow when both
    // red and green exceed 120.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (const int x : {box.left(), box.left() + 1, box.right() - 1, box.right()})
            EXPECT_LT(frame.at(x, y).red(), 40) << x << "," << y;
        for (int x = box.left(); x <= box.right(); ++x)
            if (frame.at(x, y).red() > 120 && frame.at(x, y).green() > 120) ++yellow;
    }
    EXPECT_GT(yellow, 10);
    // The box's own corner must be pure opaque blue.
    EXPECT_EQ(frame.at(box.left(), box.top()), QColor(0, 0, 255));
}

TEST(TextCaption, LetsThePictureShowThroughByTheColoursAlpha) {
    // A box at 0.6 alpha over white keeps 40% of the white.
    Frame frame(Qt::white);
    auto translucent = boxCaption({100, 30}, Color{0, 0, 1, 0.6});
    translucent->setForegroundColor(Color{0, 0, 0, 0});
    translucent->draw(frame.surface, frame.surface.bounds);
    // The 100×30 box sits at bottom centre, (110, 210) to (209, 239). Red and green come out as
    // 255 × 0.4 = 102, and blue as 255 × 0.6 + 255 × 0.4 = 255. The text is fully transparent so
    // it cannot disturb the sampled pixel.
    const QColor mixed = frame.at(115, 230);
    EXPECT_NEAR(mixed.red(), 102, 2);
    EXPECT_NEAR(mixed.green(), 102, 2);
    EXPECT_EQ(mixed.blue(), 255);

    // A box at alpha 0 shows only the text.
    Frame second(Qt::white);
    auto textOnly = boxCaption({100, 30}, Color{0, 0, 1, 0});
    textOnly->setForegroundColor(Color{1, 0, 0, 1});
    textOnly->setText(QStringLiteral("MMMM"));
    textOnly->draw(second.surface, second.surface.bounds);
    // A pixel just inside the box corner stays white, so the box at alpha 0 adds nothing there.
    EXPECT_EQ(second.at(111, 211), QColor(Qt::white));
    int red = 0;
    // Counts strongly red pixels over the box's area.
    for (int y = 210; y < 240; ++y)
        for (int x = 110; x < 210; ++x)
            if (second.at(x, y).red() > 200 && second.at(x, y).green() < 60) ++red;
    EXPECT_GT(red, 10);
}

TEST(TextCaption, WithoutTextOrDisabledLeavesTheFrameAlone) {
    Frame empty;
    auto noText = boxCaption({100, 30}, Color{0, 1, 0, 1});
    // The box colour is set, but with no text the caption draws no box either.
    noText->setText(QString());
    noText->draw(empty.surface, empty.surface.bounds);
    EXPECT_TRUE(empty.changed().isEmpty());

    Frame off;
    auto disabled = boxCaption({100, 30}, Color{0, 1, 0, 1});
    // The first draw lays the caption out, which isPreparedForDrawing then reports.
    disabled->draw(off.surface, off.surface.bounds);
    EXPECT_TRUE(disabled->isPreparedForDrawing());
    disabled->setEnabled(false);
    // A fresh frame is used, since off already holds the first drawing.
    Frame untouched;
    disabled->draw(untouched.surface, untouched.surface.bounds);
    EXPECT_TRUE(untouched.changed().isEmpty());
    // Switching it on and off does not make it lay itself out again; a new text does.
    disabled->setEnabled(true);
    EXPECT_TRUE(disabled->isPreparedForDrawing());
    disabled->setText(QStringLiteral("Other"));
    EXPECT_FALSE(disabled->isPreparedForDrawing());
}

// Every settable field is moved off its default, so any field lost on the way through the file
// shows up in the final dictionary comparison.
TEST(TextCaption, ItsRecordSurvivesTheDefaultsFile) {
    TextCaption caption;
    caption.setText(QStringLiteral("Grüße aus Berlin"));
    caption.setForegroundColor(Color{0.25, 0.5, 0.75, 0.6});
    caption.setBackgroundColor(Color{0.1, 0.2, 0.3, 0.4});
    caption.setTextAlignment(TextCaption::AlignRight);
    caption.setVerticalMargins(3);
    caption.setHorizontalMargins(5);
    caption.setAutoPosition(false);
    caption.setPosition(QPoint(7, 5));
    caption.setAutoSize(false);
    caption.setWidth(120);
    caption.setHeight(30);
    caption.setEnabled(false);
    QFont bold = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bold.setBold(true);
    bold.setPointSize(15);
    caption.setFont(bold);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.plist"));
    {
        UserDefaults defaults(file);
        defaults.setObject(caption.dictionary(), QStringLiteral("textCaption alice"));
    }
    const UserDefaults reread(file);
    TextCaption back;
    back.initWithDictionary(reread.dictionaryForKey(QStringLiteral("textCaption alice")));
    EXPECT_EQ(back.text(), caption.text());
    EXPECT_EQ(back.foregroundColor(), caption.foregroundColor());
    EXPECT_EQ(back.backgroundColor(), caption.backgroundColor());
    ASSERT_TRUE(back.font());
    // The expected family is the one QFontInfo resolves on this machine, not the name requested
    // from the system font.
    EXPECT_EQ(back.font()->family(), QFontInfo(bold).family());
    EXPECT_TRUE(back.font()->bold());
    EXPECT_EQ(back.fontSize(), 15);
    // Whole-record equality also covers the margins, alignment, position, size and enabled flag,
    // which are not compared one by one.
    EXPECT_EQ(back.dictionary(), caption.dictionary());
}

// Each record holds one value of the wrong type or out of range. Reading it must give a dictionary
// identical to a default caption's, so the bad value is ignored and nothing else shifts.
TEST(TextCaption, RecordValuesOfTheWrongKindKeepTheDefaults) {
    const TextCaption defaults;
    const struct {
        const char *name;
        QVariantMap record;
    } cases[] = {
        {"a font size of 0", {{"fontName", defaults.font()->family()}, {"fontSize", 0}}},
        {"enabled as text", {{"enabled", "NO"}}},
        {"a position that is no record", {{"position", 3}}},
        {"a colour that is no archive", {{"textColor", QByteArray("red")}, {"backgroundColor", "blue"}}},
        {"a width as text", {{"width", "100"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextCaption read;
        read.initWithDictionary(c.record);
        EXPECT_EQ(read.dictionary(), defaults.dictionary());
    }
    // A font this machine does not have leaves the caption without one; it still draws.
    TextCaption unknown;
    // With a family that cannot be found, font() is empty, yet drawing still changes pixels.
    unknown.initWithDictionary({{"fontName", "No Such Font Family"}, {"fontSize", 12.0}, {"text", "hi"}});
    EXPECT_FALSE(unknown.font());
    Frame frame;
    unknown.draw(frame.surface, frame.surface.bounds);
    EXPECT_FALSE(frame.changed().isEmpty());
}

TEST(ColorArchive, KeepsEveryComponentAndRejectsOtherData) {
    const Color colour{0.1, 0.2, 0.3, 0.4};
    // The round trip must give back exactly equal components.
    EXPECT_EQ(colorarchive::unarchiveColor(colorarchive::archivedData(colour)), colour);
    QByteArray outOfRange = colorarchive::archivedData(colour);
    outOfRange[outOfRange.size() - 8] = char(0x7f); // alpha becomes huge
    // Empty data, a plain string, an archive with an out-of-range component and a valid archive
    // less its last byte must each unarchive to nothing.
    for (const QByteArray &bad : {QByteArray(), QByteArray("orvo-color-1"), outOfRange,
                                  colorarchive::archivedData(colour).chopped(1)})
        EXPECT_FALSE(colorarchive::unarchiveColor(bad));
}

TEST(IconCaption, DrawsTheIconOfAnIconFamilyFileAtTheTopLeft) {
    QTemporaryDir folder;
    // A red 128×128 image with a transparent 32×32 top-left corner. It is converted by the
    // external png2icns tool, and the test stops with a message when that tool cannot run.
    QImage square(128, 128, QImage::Format_ARGB32);
    square.fill(Qt::red);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            square.setPixelColor(x, y, Qt::transparent); // a clear top-left corner
    const QString png = folder.filePath(QStringLiteral("icon.png"));
    const QString icns = folder.filePath(QStringLiteral("icon.icns"));
    ASSERT_TRUE(square.save(png));
    QProcess tool;
    tool.start(QStringLiteral("png2icns"), {icns, png});
    ASSERT_TRUE(tool.waitForFinished(kEventWaitMs) && tool.exitCode() == 0) << "png2icns is needed";

    const IconCaption::Icon icon = IconCaption::loadIcon(icns);
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_EQ(icon.first().size(), QSize(128, 128));

    IconCaption caption;
    caption.setPath(icns);
    Frame frame;
    caption.draw(frame.surface, frame.surface.bounds);
    // The default icon caption draws at the top left scaled to 64×64. The 32-pixel clear corner
    // halves to 16, so (40, 40) is red and (5, 5) keeps the black background. The changed box
    // still spans 0 to 63 because the red pixels reach every edge.
    EXPECT_EQ(frame.changed(), QRect(0, 0, 64, 64));
    EXPECT_EQ(frame.at(40, 40), QColor(Qt::red));
    EXPECT_EQ(frame.at(5, 5), QColor(Qt::black));

    // From its record; keys it lacks keep the caption's defaults (bottom centre, 240 by 24).
    IconCaption stored;
    // Only path, width and height come from the record; the expected rectangle follows from those
    // and the placement the caption keeps by default.
    stored.initWithDictionary({{"path", icns}, {"width", 32}, {"height", 32}});
    EXPECT_FALSE(stored.icon().isEmpty());
    EXPECT_EQ(stored.calculateIconRect(FrameRect::ofSize(320, 240)), (FrameRect{208, 144, 240, 176}));
}

TEST(IconCaption, APathThatGivesNoIconDrawsNothing) {
    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.icns"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("icns\x00\x00\x00\x10garbage!");
    file.close();
    // A missing file and a file whose contents give no icon must both leave the frame untouched.
    for (const QString &path : {folder.filePath(QStringLiteral("missing.icns")), broken}) {
        SCOPED_TRACE(path.toStdString());
        IconCaption caption;
        caption.setPath(path);
        Frame frame;
        caption.draw(frame.surface, frame.surface.bounds);
        EXPECT_TRUE(frame.changed().isEmpty());
    }
}
