/*
 * Tests that the framer ends a line only at a CR LF pair, even one split across reads, keeps
 * unfinished bytes for the next append, skips empty lines and flags overflow once the unterminated
 * rest passes its cap. Each test feeds bytes with append and reads the lines back with next.
 */
#include "community/IRCLineFramer.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
// Calls next until it yields nothing, so the result holds every complete line the framer has at
// that moment.
QList<QByteArray> drain(IRCLineFramer &framer) {
    QList<QByteArray> lines;
    while (auto line = framer.next())
        lines.append(*line);
    return lines;
}
} // namespace

TEST(IRCLineFramer, TwoAndAHalfLinesInOneRead) {
    IRCLineFramer framer;
    framer.append("PING :a\r\nPING :b\r\nPING :c");
    EXPECT_EQ(drain(framer), (QList<QByteArray>{"PING :a", "PING :b"}));
    // The unterminated "PING :c" is 7 bytes, held until the next append completes it.
    EXPECT_EQ(framer.pendingBytes(), 7);
    framer.append("d\r\n");
    EXPECT_EQ(drain(framer), QList<QByteArray>{"PING :cd"});
    EXPECT_EQ(framer.pendingBytes(), 0);
}

TEST(IRCLineFramer, CRLFSplitAcrossReads) {
    IRCLineFramer framer;
    framer.append("NOTICE x\r");
    EXPECT_FALSE(framer.next());
    framer.append("\nNOTICE y\r\n");
    EXPECT_EQ(drain(framer), (QList<QByteArray>{"NOTICE x", "NOTICE y"}));
}

TEST(IRCLineFramer, LoneLFOrCREndsNothingAndEmptyLinesAreSkipped) {
    IRCLineFramer framer;
    // The lone LF and CR stay inside the first line, and the two CR LF pairs after "c" give empty
    // lines that are dropped.
    framer.append("a\nb\rc\r\n\r\n\r\nd\r\n");
    EXPECT_EQ(drain(framer), (QList<QByteArray>{"a\nb\rc", "d"}));
}

TEST(IRCLineFramer, CapsTheUnterminatedRest) {
    IRCLineFramer framer;
    // The rest exactly fills the cap without overflowing; the single byte appended below pushes it
    // past.
    framer.append("x\r\n" + QByteArray(IRCLineFramer::kMaxPendingBytes, 'a'));
    EXPECT_EQ(drain(framer), QList<QByteArray>{"x"});
    EXPECT_FALSE(framer.overflowed());
    framer.append("a");
    EXPECT_TRUE(framer.overflowed());
    // Clearing resets the overflow flag and drops the pending bytes, so next has nothing left to
    // give.
    framer.clear();
    EXPECT_FALSE(framer.overflowed());
    EXPECT_FALSE(framer.next());
}
