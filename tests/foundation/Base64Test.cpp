#include "foundation/Base64.h"

#include <gtest/gtest.h>

TEST(Base64Decode, StandardAlphabetWithItsStops) {
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"TWFu", "Man"},          {"TWE=", "Ma"}, {"TQ==", "M"},
        {"TW\r\nFu", "Man"}, // other bytes are skipped
        {"TWFuTWE", "Man"},  // an unpadded short group is dropped
        {"TWE=TWFu", "Ma"},  // decoding stops at the first "="
        {"+/+/", "\xfb\xff\xbf"}, {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(base64::base64Decode(c.in), c.out);
    }
    EXPECT_TRUE(base64::base64Encode("Man").isNull());
}
