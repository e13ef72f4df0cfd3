// Icon files made and read with libicns, checked with the icnsutils tools.
#include "platform/IconFamily.h"
#include "platform/IconFamilyReader.h"
#include "support/SoundServer.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A red disc on a transparent square.
QImage disc(int side) {
    // The transparent fill leaves the corners at alpha 0 around an opaque red disc. The mask
    // checks in the tests depend on those corners.
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, side, side));
    return picture;
}

// The element types `icns2png -l` lists for a file.
QStringList elements(const QString &path) {
    bool ok = false;
    // The ok flag is never checked, so if the tool is missing the list comes back empty and the
    // element comparison fails.
    const QString listing = soundserver::run({QStringLiteral("icns2png"), QStringLiteral("-l"), path}, &ok);
    QStringList types;
    for (const QString &line : listing.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1Char('\''))) types << line.trimmed().mid(1, 4);
    return types;
}

// An icon file from the source tree, used as a known good icon family.
const QString kLibraryIcon = QStringLiteral(ORVO_SOURCE_DIR "/resources/icon-overlays/Shapes/Star.icns");

} // namespace

TEST(IconFamily, PicturesOfTheFamilySizesBecomeImagesWithMasks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.icns"));
    // A size outside the family is left out.
    const auto family = IconFamily::fromImages({disc(16), disc(32), disc(48), disc(128), disc(64)});
    ASSERT_TRUE(family);
    ASSERT_TRUE(family->writeToFile(path));
    // Each accepted size gives a colour element followed by its mask: 16, 32, 48 and 128 pixels.
    // The 64-pixel picture is the one left out.
    EXPECT_EQ(elements(path), (QStringList{"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk"}));

    // The four pictures come back largest first. Pixel (1,1) lies outside the disc, so its zero
    // alpha can only come from the mask.
    const QList<QImage> pictures = iconfamilyreader::readIconFamily(path);
    ASSERT_EQ(pictures.size(), 4);
    EXPECT_EQ(pictures.first().size(), QSize(128, 128));
    const QColor centre = pictures.first().pixelColor(64, 64);
    EXPECT_EQ(centre.red(), 255);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(pictures.first().pixelColor(1, 1).alpha(), 0) << "the mask is kept";

    // 20 is not a family size, and an empty list has no pictures to use, so both give no family.
    EXPECT_FALSE(IconFamily::fromImages({disc(20)}));
    EXPECT_FALSE(IconFamily::fromImages({}));
}

TEST(IconFamily, AnIconFileIsTakenAsItIsAndOtherFilesAreRefused) {
    const auto family = IconFamily::fromFile(kLibraryIcon);
    ASSERT_TRUE(family);
    QFile original(kLibraryIcon);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // fromFile keeps the file's bytes unchanged rather than rebuilding them from the pictures.
    EXPECT_EQ(family->data(), original.readAll());

    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.icns"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file begins like an icon file but holds nothing valid after that, so fromFile must
    // refuse it.
    file.write("icns\x00\x00\x00\x10not an icon");
    file.close();
    EXPECT_FALSE(IconFamily::fromFile(junk));
    EXPECT_FALSE(IconFamily::fromFile(dir.filePath(QStringLiteral("missing.icns"))));
}

TEST(IconFamily, WritingReplacesTheFileAndLeavesNothingBeside) {
    QTemporaryDir dir;
    // The name contains a space, and the first write creates the file that the second one
    // replaces.
    const QString path = dir.filePath(QStringLiteral("Icon Overlay.icns"));
    ASSERT_TRUE(IconFamily::fromImages({disc(16)})->writeToFile(path));
    const auto library = IconFamily::fromFile(kLibraryIcon);
    ASSERT_TRUE(library && library->writeToFile(path));
    EXPECT_EQ(IconFamily::fromFile(path)->data(), library->data());
    // Only the target file is left in the folder: no temporary or hidden file remains beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Icon Overlay.icns"});
    // A folder in the way: the write fails and the folder stays.
    const QString blocked = dir.filePath(QStringLiteral("blocked.icns"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    // A folder with the target's name blocks the write, and the folder must survive the failed
    // write.
    EXPECT_FALSE(library->writeToFile(blocked));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}
