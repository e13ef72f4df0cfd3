#pragma once

#include "community/IRCEvent.h"
#include "community/windows/ChatTranscript.h"
#include "platform/LongestStall.h"
#include "platform/NotificationCenter.h"
#include "support/FakeIRCServer.h"
#include "support/HeapUse.h"
#include "support/ProgressWait.h"
#include "support/Sanitizers.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

// A chat server's burst of long lines (or lines of another length) from Bob (7) into a room the member (42)
// is in, and what the window made of it: its longest turn, the most heap it held beyond what the server had
// still to send, and whether Bob's lines reached the rooms, and the end of the transcript, in order.
class ChatBurst : public QObject {
public:
    // The checked build takes many times as long a line: it sends fewer.
    static constexpr int kLines = sanitizers::active() ? 300 : 5000;
    static constexpr int kCharacters = 2000;

    ChatBurst(FakeIRCServer &server, const QString &room, int characters = kCharacters)
        : server_(server)
        , room_(room.toUtf8())
        , characters_(characters) {
        NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kIRCEventNotification),
                                                        nullptr,
                                                        [this](const Notification &n) { count(n.userInfo); });
    }

    // Line i: its number, a link and a smile, then words up to the burst's length of a line.
    QString text(int i) const {
        QString line = QStringLiteral("%1 see www.example.org/%1 :) ").arg(number(i));
        while (line.size() < characters_)
            line += QStringLiteral("word ");
        return line.left(characters_);
    }

    // The server lists the member and Bob in the room and names Bob.
    void enter() {
        server_.send(":chat.fake 353 RE60_42 = #" + room_ + " :RE60_42 RE60_7");
        server_.send(":chat.fake 357 RE60_7 DisplayName :Bob");
    }

    // Sends the burst, as fast as the window takes it, and waits, for as long as the window takes it in,
    // until the transcript shows its last line and the view has drawn it.
    bool send(QTextEdit &view) {
        const long long heapBefore = heapuse::bytesInUse();
        long long peak = heapBefore;
        LongestStall stall;
        stall.reset();
        server_.stream(
            kLines, [this](int i) { return ":RE60_7!bob@host PRIVMSG #" + room_ + " :" + text(i).toUtf8(); });
        const QString last = QStringLiteral("Bob: ") + number(kLines - 1);
        const bool shown = waitWhileProgressing(
            [&] {
                peak = std::max(peak, heapuse::bytesInUse() - server_.bytesToWrite());
                return view.document()->lastBlock().text().startsWith(last);
            },
            [&] { return heard_; });
        if (!shown) return false;
        Paints paints(view.viewport());
        if (!QTest::qWaitFor([&] { return paints.count > 0; }, kEventWaitMs)) return false;
        worstTurnMs_ = stall.longestMs();
        heapGrowth_ = peak - heapBefore;
        return true;
    }
    // The window's longest turn while it took the burst in, in milliseconds of its thread's processor time.
    double worstTurnMs() const { return worstTurnMs_; }

    // Bob's lines all reached the rooms in order; every line of the transcript but its first, which the
    // cut may have begun inside, is one of them, in order, up to the last one sent; and the window never
    // worked long without turning back to its events, nor held much memory.
    void expectAllInOrderAndBounded(const QTextDocument &transcript) const {
        std::printf("%d lines of %d characters: longest turn %.1f ms, heap %+lld KB\n", kLines, characters_,
                    worstTurnMs_, heapGrowth_ / 1024);
        EXPECT_EQ(heard_, kLines);
        EXPECT_TRUE(inOrder_);
        EXPECT_LE(chattranscript::length(transcript), chattranscript::kTrimThreshold + 1 + 5 + characters_);
        int expected = kLines - 1;
        for (QTextBlock block = transcript.lastBlock(); block != transcript.begin(); block = block.previous())
            ASSERT_TRUE(block.text().startsWith(QStringLiteral("Bob: ") + number(expected--)))
                << block.text().left(40).toStdString();
        EXPECT_GE(kLines - 1 - expected, chattranscript::kKeptCharacters / (characters_ + 6));
        if (sanitizers::active()) return;
        // A window that lays out a whole burst at once is held for seconds; a loaded machine can make a turn
        // of tens of milliseconds take several times as long. The goal of a turn is ChatBurstBench's.
        EXPECT_LT(worstTurnMs_, 1000);
        // What the socket and the framer hold, a pass's lines and the transcript with its layout.
        EXPECT_LT(heapGrowth_, 6LL * 1024 * 1024);
    }

private:
    struct Paints : QObject {
        explicit Paints(QWidget *widget) { widget->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
        int count = 0;
    };

    static QString number(int i) { return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); }

    void count(const QVariantMap &event) {
        if (event.value(irceventkeys::type).toInt() != irceventtype::Message) return;
        inOrder_ = inOrder_ && event.value(irceventkeys::message).toString().startsWith(number(heard_));
        ++heard_;
    }

    FakeIRCServer &server_;
    QByteArray room_;
    int characters_;
    // Messages heard, and whether each came with the next number.
    int heard_ = 0;
    bool inOrder_ = true;
    double worstTurnMs_ = 0;
    long long heapGrowth_ = 0;
};
