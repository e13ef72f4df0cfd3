// The codec libraries, opened on first use: the functions come from the same libraries the program was
// built against, and the log level set before they open (at launch) holds once they do.
#include "platform/video/CodecLibraries.h"
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

TEST(CodecLibraries, OpenOnFirstUseWithTheLogLevelSetBefore) {
    // ctest runs every test in a process of its own, so nothing has opened them yet.
    const int before = av_log_get_level();
    CodecLibraries::setLogLevel(AV_LOG_QUIET);
    EXPECT_EQ(av_log_get_level(), before) << "setting the level must not open the libraries";

    const CodecLibraries *libraries = CodecLibraries::load();
    ASSERT_NE(libraries, nullptr) << CodecLibraries::loadError().toStdString();
    EXPECT_TRUE(CodecLibraries::loadError().isEmpty());
    EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);
    EXPECT_EQ(libraries->avcodec_find_encoder, &avcodec_find_encoder) << "the linked library, not a copy";
    EXPECT_NE(libraries->avcodec_find_encoder(AV_CODEC_ID_MPEG4), nullptr);
    EXPECT_EQ(CodecLibraries::load(), libraries) << "loaded once";

    CodecLibraries::setLogLevel(AV_LOG_INFO);
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
}
