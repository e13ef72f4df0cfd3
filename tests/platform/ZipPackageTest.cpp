/*
 * Checks that ZipPackage::read gives back what write stored, in order. It must refuse empty input,
 * a lone end-of-central-directory signature, a copy missing its last byte, and a copy with part of
 * the stored b.bin bytes altered.
 */
#include "platform/ZipPackage.h"

#include <gtest/gtest.h>

namespace {

TEST(ZipPackageRead, RefusesWhatIsNoPackage) {
    const QByteArray good = ZipPackage::write({{QStringLiteral("a.txt"), "hello hello hello", true},
                                               {QStringLiteral("b.bin"), QByteArray(100, 'b'), false}});
    const auto entries = ZipPackage::read(good);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->at(0).data, "hello hello hello");
    EXPECT_EQ(entries->at(1).data, QByteArray(100, 'b'));
    for (const QByteArray &bad : {QByteArray(), QByteArray("PK\x05\x06"), good.left(good.size() - 1),
                                  QByteArray(good).replace(QByteArray(10, 'b'), QByteArray(10, 'c'))}) {
        EXPECT_FALSE(ZipPackage::read(bad));
    }
}

} // namespace
