// Libraries opened while the program runs: a function resolved from one is the library's own, and a
// missing library or symbol says what was missing instead of failing at the first call.
#include "platform/DynamicLibrary.h"
#include <cmath>
#include <gtest/gtest.h>

TEST(DynamicLibrary, ResolvesFunctionsAndNamesWhatIsMissing) {
    DynamicLibrary maths("libm.so.6");
    ASSERT_TRUE(maths.isOpen()) << maths.errorText().toStdString();
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(maths.resolve("cos", cosine));
    EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));
    EXPECT_TRUE(maths.errorText().isEmpty());

    int (*nothing)() = nullptr;
    EXPECT_FALSE(maths.resolve("orvo_no_such_function", nothing));
    EXPECT_EQ(nothing, nullptr);
    EXPECT_TRUE(maths.errorText().contains("orvo_no_such_function")) << maths.errorText().toStdString();

    DynamicLibrary missing("liborvo-missing.so.1");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_TRUE(missing.errorText().contains("liborvo-missing.so.1")) << missing.errorText().toStdString();
    EXPECT_FALSE(missing.resolve("cos", cosine));
    EXPECT_EQ(cosine, nullptr);
}
