// A newcomer makes an account with the window system's own pointer and keyboard, in the light look and in a
// dark one at 13 points: from "New Account…" on the login window through every panel of the assistant, a
// click into each field and the text typed into it, which the field then holds whole. The login name is
// checked with the service between the first panel and the next, with its status sheet shown and hidden,
// and the panels after it take what is typed at the first try as the first one does.
#include "support/AssistantByHand.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/NewcomerOptions.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <gtest/gtest.h>

namespace {

const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
const QString &kAssistant = AssistantByHand::kWindow;

struct Look {
    const char *name;
    const char *palette;    // ORVO_TEST_PALETTE; empty: the light look
    const char *fontPoints; // ORVO_TEST_FONT_POINTS; empty: the default font
};

// A field of a panel, what the member types into it and the property that reads it back.
struct Field {
    const char *widget;
    QString typed;
    const char *property = "text";
};

class NewAccountByHand : public testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{e2emembers::alice.onService(), e2emembers::brian.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        ProgramDriver::Options options = newcomeroptions::on(*standIn);
        if (*GetParam().palette)
            options.environment.insert(QStringLiteral("ORVO_TEST_PALETTE"),
                                       QLatin1String(GetParam().palette));
        if (*GetParam().fontPoints)
            options.environment.insert(QStringLiteral("ORVO_TEST_FONT_POINTS"),
                                       QLatin1String(GetParam().fontPoints));
        RealInput::placeOn(display, options);
        program = std::make_unique<ProgramDriver>(options);
        input = std::make_unique<RealInput>(display, *program);
        assistant = std::make_unique<AssistantByHand>(*program, *input);
    }

    QJsonObject read(const char *widget, const char *property = "text") {
        return program->read(kAssistant, QLatin1String(widget), QLatin1String(property));
    }
    testing::AssertionResult typeIntoEach(std::initializer_list<Field> fields) {
        for (const Field &field : fields)
            if (auto typed = assistant->typeInto(field.widget, field.typed, field.property); !typed)
                return typed;
        return testing::AssertionSuccess();
    }

    WindowManagerDisplay display{QSize(1024, 768)};
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<ProgramDriver> program;
    std::unique_ptr<RealInput> input;
    std::unique_ptr<AssistantByHand> assistant;
};

} // namespace

TEST_P(NewAccountByHand, EveryFieldOfEveryPanelTakesWhatIsTyped) {
    const QString login = QStringLiteral("handmade");
    ASSERT_TRUE(program->start()) << program->output().toStdString();
    ASSERT_TRUE(input->waitUntilActive(kLoginWindow)) << program->output().toStdString();
    ASSERT_TRUE(assistant->open(kLoginWindow));

    ASSERT_TRUE(typeIntoEach({{"loginNameTextField", login},
                              {"passwordTextField", QStringLiteral("hand-pw1")},
                              {"confirmPasswordTextField", QStringLiteral("hand-pw1")},
                              {"emailAddressTextField", QStringLiteral("hand.made@example.org")}}));
    ASSERT_TRUE(assistant->proceed("nextButton", "homeDirectoryButton3"));

    // A choice is taken by a click on its circle (the button is wider than what it shows).
    const QRect choice = input->locate({{"window", kAssistant}, {"widget", "homeDirectoryButton3"}});
    ASSERT_FALSE(choice.isEmpty());
    ASSERT_TRUE(input->clickAt({choice.left() + choice.height() / 2, choice.center().y()}));
    ASSERT_TRUE(program->waitFor([&] {
        return read("homeDirectoryButton3", "checked").value("value").toBool();
    })) << assistant->whereTheKeyboardIs();
    ASSERT_TRUE(assistant->proceed("nextButton", "displayNameTextField"));

    ASSERT_TRUE(typeIntoEach({{"displayNameTextField", QStringLiteral("Hand Made")},
                              {"stateTextField", QStringLiteral("Lower Saxony")},
                              {"directoryCommentField", QStringLiteral("Typed by hand")}}));
    ASSERT_TRUE(assistant->proceed("nextButton", "hyperlinkTextField"));

    ASSERT_TRUE(
        typeIntoEach({{"hyperlinkTextField", QStringLiteral("http://example.org/hand")},
                      {"profileCommentTextView", QStringLiteral("Hello, I typed this."), "plainText"}}));
    ASSERT_TRUE(assistant->proceed("nextButton", "interestsTokenField"));

    ASSERT_TRUE(typeIntoEach({{"interestsTokenField", QStringLiteral("chess, hiking"), "plainText"}}));
    ASSERT_TRUE(assistant->proceed("nextButton", "profileImageView"));
    ASSERT_TRUE(assistant->proceed("commitButton", "loginNameTextField2"));
    EXPECT_EQ(read("loginNameTextField2").value("value").toString(), login);

    // The service has the account as typed.
    const QJsonObject created = [&] {
        for (const QJsonObject &line : standIn->log())
            if (line.value("script") == QLatin1String("createUser")) return line.value("fields").toObject();
        return QJsonObject();
    }();
    EXPECT_EQ(created.value("strLoginName"), login);
    EXPECT_EQ(created.value("strDisplayName"), "Hand Made");
    EXPECT_EQ(created.value("strDirectoryComment"), "Typed by hand");
    EXPECT_EQ(created.value("strEmail"), "hand.made@example.org");
    EXPECT_TRUE(program->quit());
}

INSTANTIATE_TEST_SUITE_P(Looks, NewAccountByHand,
                         testing::Values(Look{"Light", "", ""}, Look{"Dark", "dark", "13"}),
                         [](const testing::TestParamInfo<Look> &param) {
                             return std::string(param.param.name);
                         });
