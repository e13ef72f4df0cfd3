// A member edits the pal list in the real program against the stand-in service: a renamed pal keeps its
// new name once the service accepts it and gets its old one back when the service refuses, and a deleted
// pal leaves the outline once the service has removed it.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kMainWindow = QStringLiteral("Orvo VideoChat - alice");
const QString kPalsOutline = QStringLiteral("palsListView");

// The names of the pals the outline shows.
QStringList palsShown(ProgramDriver &program) {
    QStringList names;
    for (const QJsonValue &row : program.rows(kMainWindow, kPalsOutline))
        if (row.toObject().value(QLatin1String("depth")).toInt() == 1)
            names << row.toObject().value(QLatin1String("text")).toString();
    names.sort();
    return names;
}

class PalList : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({e2emembers::brian.login, e2emembers::carol.login}),
            e2emembers::brian.onService(), e2emembers::carol.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        session = std::make_unique<MemberSession>(kAlice, MemberSession::optionsFor(kAlice, *standIn));
        program = &session->program();
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInTypingThePassword());
        ASSERT_TRUE(program->waitFor(
            [&] {
                return palsShown(*program) == QStringList{"Brian", "Carol"};
            },
            20000))
            << program->output().toStdString();
    }

    // Renames the pal in place, as the member does from the Pals menu.
    void rename(const QString &from, const QString &to) {
        ASSERT_TRUE(succeeded(program->select(kMainWindow, kPalsOutline, from)));
        ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("renamePalOrGroup:"), kMainWindow)));
        ASSERT_TRUE(succeeded(program->setText(kMainWindow, QStringLiteral("fieldEditor"), to)));
        ASSERT_TRUE(succeeded(program->send({{"cmd", "key"}, {"window", kMainWindow}, {"key", "Return"}})));
    }

    bool serviceAnswered(const char *script, const QString &field, const QString &value, int code) {
        return standIn->waitForLog([&](const QJsonObject &line) {
            return line.value("script") == QLatin1String(script) && line.value("returnCode") == code &&
                   line.value("fields").toObject().value(field) == value;
        });
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *program = nullptr;
};

} // namespace

TEST_F(PalList, ARenameStandsWhenAcceptedAndIsUndoneWhenRefused) {
    ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Brian"), QStringLiteral("Bri")));
    EXPECT_TRUE(
        serviceAnswered("updatePal", QStringLiteral("strOldPalDisplayName"), QStringLiteral("Brian"), 0))
        << standIn->logText().toStdString();
    EXPECT_TRUE(program->waitFor([&] { return palsShown(*program) == QStringList{"Bri", "Carol"}; }));

    // The service refuses the next change: the outline shows the old name again and says why.
    ASSERT_TRUE(standIn->control({{"cmd", "failScript"}, {"script", "updatePal"}, {"code", 128}}));
    ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Bri"), QStringLiteral("Bobby")));
    EXPECT_TRUE(
        serviceAnswered("updatePal", QStringLiteral("strPalDisplayName"), QStringLiteral("Bobby"), 128))
        << standIn->logText().toStdString();
    ASSERT_TRUE(program->waitFor([&] { return !program->messageBoxes().isEmpty(); }));
    EXPECT_TRUE(program->messageBoxes()
                    .first()
                    .toObject()
                    .value(QLatin1String("text"))
                    .toString()
                    .startsWith(QLatin1String("Pal not found")));
    EXPECT_TRUE(program->waitFor([&] {
        return palsShown(*program) == QStringList{"Bri", "Carol"};
    })) << palsShown(*program).join(',').toStdString();
    EXPECT_TRUE(succeeded(program->answer(QStringLiteral("OK"))));
}

TEST_F(PalList, ADeletedPalLeavesTheOutlineOnceTheServiceRemovedIt) {
    ASSERT_TRUE(succeeded(program->select(kMainWindow, kPalsOutline, QStringLiteral("Carol"))));
    // Edit > Delete, with the pal selected in the outline.
    const QJsonObject chosen =
        program->trigger(QStringLiteral("delete:"), kMainWindow, QStringLiteral("Delete"));
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    ASSERT_TRUE(program->waitFor([&] { return !program->messageBoxes().isEmpty(); }));
    ASSERT_TRUE(succeeded(program->answer(QStringLiteral("Yes"), QStringLiteral("Delete this Pal"))));
    EXPECT_TRUE(serviceAnswered("removePal", QStringLiteral("lngPalUserID"), QStringLiteral("1003"), 0))
        << standIn->logText().toStdString();
    EXPECT_TRUE(program->waitFor([&] { return palsShown(*program) == QStringList{"Brian"}; }))
        << palsShown(*program).join(',').toStdString();
}
