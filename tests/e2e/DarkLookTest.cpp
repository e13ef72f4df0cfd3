// A dark look, set as a desktop's theme tool sets it (the application's palette, at 13 points), on a
// freshly started program driven with the window system's own pointer and keyboard: in a Chat Room, a
// MyPlace and the directory chat, the entry turns white once the room is joined (pink for a private
// message), and what the member types there is drawn in a colour that reads on it.
#include "support/RealInputMembers.h"
#include "support/TextContrast.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kChatRoom = QStringLiteral("Chat Room");
const QString kMyPlace = QStringLiteral("MyPlace");

// The commonest colour of the area: the background the text is drawn on.
QColor commonest(const QImage &picture, const QRect &area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    return QColor::fromRgb(best);
}

class DarkLook : public RealInputMembers {
protected:
    void SetUp() override {
        drivenEnvironment.insert(QStringLiteral("ORVO_TEST_PALETTE"), QStringLiteral("dark"));
        drivenEnvironment.insert(QStringLiteral("ORVO_TEST_FONT_POINTS"), QStringLiteral("13"));
        startMembers({kAlice.onService()}, {&kAlice});
    }

    QString value(const QString &window, const QString &widget, const QString &property = {}) {
        return driven->read(window, widget, property).value("value").toString();
    }

    // Types into the entry with the keyboard, after a click into it, and judges the entry's own picture:
    // its background is the one the room gives it, and the typed text stands out from it as text must
    // (the strongest pixels at least 4.5:1, enough of them for a line of letters, not only a cursor).
    testing::AssertionResult typedTextReads(const QString &window, const QString &entry, const QColor &base,
                                            const QString &typed) {
        if (auto clicked = input->click(window, entry); !clicked) return clicked;
        if (auto pressed = input->type(typed); !pressed) return pressed;
        if (!driven->waitFor([&] { return value(window, entry).endsWith(typed); }))
            return testing::AssertionFailure()
                   << "the entry holds \"" << value(window, entry).toStdString() << "\", not what was typed";
        const QString path = pictures.filePath(QStringLiteral("dark-entry-%1.png").arg(++shots));
        const QJsonObject shot =
            driven->send({{"cmd", "screenshot"}, {"window", window}, {"widget", entry}, {"path", path}});
        if (!succeeded(shot))
            return testing::AssertionFailure() << shot.value("error").toString().toStdString();
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        // Inside the frame, which is no text.
        const QRect inside = picture.rect().adjusted(4, 4, -4, -4);
        const QColor drawnBase = commonest(picture, inside);
        if (readablecolors::contrastRatio(drawnBase, base) > 1.05)
            return testing::AssertionFailure()
                   << "the entry's background is " << drawnBase.name().toStdString() << ", not "
                   << base.name().toStdString() << " (" << path.toStdString() << ")";
        int strong = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                strong += readablecolors::contrastRatio(picture.pixelColor(x, y), drawnBase) >=
                          readablecolors::kMinimumContrast;
        const double strongest = textcontrast::strongest(picture, inside, drawnBase);
        if (strongest < readablecolors::kMinimumContrast || strong < 60)
            return testing::AssertionFailure()
                   << "the typed text hardly shows on " << drawnBase.name().toStdString() << ": strongest "
                   << strongest << ":1, " << strong << " pixels of text (" << path.toStdString() << ")";
        return testing::AssertionSuccess();
    }

    // Pictures kept with the screenshots when the suite keeps them.
    QTemporaryDir scratch;
    QDir pictures{qEnvironmentVariable("ORVO_SCREENSHOT_DIR", scratch.path())};
    int shots = 0;
};

const QColor kWhite(Qt::white);
const QColor kPrivatePink = QColor::fromRgbF(1.0f, 0.8f, 0.8f);

} // namespace

TEST_F(DarkLook, TheChatEntryDrawsWhatIsTypedReadablyInEveryKindOfRoom) {
    ASSERT_TRUE(pictures.mkpath(QStringLiteral(".")));

    // A Chat Room from the Window menu, joined by its name.
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kChatRoom));
    ASSERT_TRUE(input->waitUntilActive(kChatRoom));
    ASSERT_TRUE(input->click(kChatRoom, QStringLiteral("roomNameField")));
    ASSERT_TRUE(input->type(QStringLiteral("Lounge")));
    ASSERT_TRUE(input->click(kChatRoom, QStringLiteral("joinLeaveButton")));
    ASSERT_TRUE(driven->waitFor(
        [&] {
            return value(kChatRoom, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
                .contains("You have joined");
        },
        20000))
        << driven->output().toStdString();
    EXPECT_TRUE(
        typedTextReads(kChatRoom, QStringLiteral("chatEntryView"), kWhite, QStringLiteral("hello room")));
    // A private message to the member picked among the participants turns the entry pink.
    ASSERT_TRUE(input->clickRow(kChatRoom, QStringLiteral("tableView"), kAlice.displayName));
    ASSERT_TRUE(
        input->chooseFromMenu(kChatRoom, QStringLiteral("Pals"), QStringLiteral("Send Private Message")));
    EXPECT_TRUE(
        typedTextReads(kChatRoom, QStringLiteral("chatEntryView"), kPrivatePink, QStringLiteral(" psst")));

    // The member's own MyPlace.
    ASSERT_TRUE(input->activate(main));
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kMyPlace));
    ASSERT_TRUE(input->waitUntilActive(kMyPlace));
    ASSERT_TRUE(succeeded(driven->trigger(QStringLiteral("gotoMyMyPlace:"), kMyPlace)));
    ASSERT_TRUE(driven->waitFor(
        [&] {
            return value(kMyPlace, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
                .contains("You have joined");
        },
        20000))
        << driven->output().toStdString();
    EXPECT_TRUE(
        typedTextReads(kMyPlace, QStringLiteral("chatEntryView"), kWhite, QStringLiteral("hello place")));

    // The directory chat, from the Community tab's Join Chat.
    ASSERT_TRUE(input->activate(main));
    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Community")));
    ASSERT_TRUE(driven->waitFor([&] { return enabled(QStringLiteral("joinChatButton")); }, 20000))
        << driven->output().toStdString();
    ASSERT_TRUE(input->click(main, QStringLiteral("joinChatButton")));
    ASSERT_TRUE(driven->waitFor(
        [&] { return value(main, QStringLiteral("directoryChatStatus")).startsWith("Chatting in "); }, 20000))
        << value(main, QStringLiteral("directoryChatAccess")).toStdString() << driven->output().toStdString();
    EXPECT_TRUE(typedTextReads(main, QStringLiteral("directoryChatEntry"), kWhite,
                               QStringLiteral("hello directory")));
    EXPECT_TRUE(driven->quit());
}
