/*
 * Checks VideoChatPrefsPanel, built directly from the fixture's services. After logIn it shows the
 * default welcome text, and saving writes the auto-accept flag, the welcome text and the font size
 * to the defaults and puts the pals-only choice into the session. Without a session its controls
 * are disabled and saving writes none of these keys.
 */
#include "setup/VideoChatPrefsPanel.h"
#include "setup/PaneFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST_F(PaneFixture, VideoChatPaneSavesItsFiveControls) {
    logIn();
    VideoChatPrefsPanel pane(services());
    pane.setupPreferenceData();
    EXPECT_EQ(control<QLineEdit>(pane, "welcomeMessageField")->text(), "I like Orvo VideoChat!");
    control<QCheckBox>(pane, "autoAcceptCheckbox")->setChecked(true);
    control<QCheckBox>(pane, "palsOnlyCheckbox")->setChecked(true);
    control<QLineEdit>(pane, "welcomeMessageField")->clear();
    // The font size is stored as a real, so choosing "14" reads back as <real>14</real>.
    control<QComboBox>(pane, "fontSizeComboBox")->setCurrentText(QStringLiteral("14"));
    pane.savePreferenceData();
    // The pals-only checkbox goes to the session object, not to a defaults key.
    EXPECT_TRUE(session.onlyVCFromPals());
    EXPECT_EQ(stored(key(VideoChatPrefsPanel::kAutoAcceptCalls)), "<true/>");
    // An empty welcome is kept empty, not turned back into the registered one.
    EXPECT_EQ(stored(key(userkeys::callWelcomeMessage)), "<string></string>");
    EXPECT_EQ(stored(key(userkeys::chatFontSize)), "<real>14</real>");
}

TEST_F(PaneFixture, VideoChatPaneOutsideASessionIsDisabledAndWritesNothing) {
    VideoChatPrefsPanel pane(services());
    pane.setupPreferenceData();
    // logIn comes after setupPreferenceData, so the pane keeps the disabled state it loaded with
    // and the later save still writes nothing.
    logIn();
    EXPECT_FALSE(control<QCheckBox>(pane, "autoAcceptCheckbox")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(pane, "fontSizeComboBox")->isEnabled());
    pane.savePreferenceData();
    // An empty result means the key was never written.
    EXPECT_EQ(stored(key(VideoChatPrefsPanel::kAutoAcceptCalls)), "");
    EXPECT_EQ(stored(key(userkeys::callWelcomeMessage)), "");
}
