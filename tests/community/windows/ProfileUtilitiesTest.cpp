/*
 * Checks that ProfileUtilities turns profile codes into the texts and icon names of its tables,
 * and gives an empty string for any code outside a table. It also checks the rating pictures: each
 * level from 0 to 25 has one distinct picture, and there is none past 25. The pop-up setups must
 * replace whatever the box held with one item per code. Interests are joined into a comma list and
 * split back out of one.
 */
#include "community/windows/ProfileUtilities.h"

#include <QComboBox>
#include <gtest/gtest.h>

TEST(ProfileUtilities, CodesBecomeTextsAndOutsideTheTablesNothing) {
    struct Case {
        const char *what;
        QString actual;
        QString expected;
    };
    // Every conversion runs while the list is built, and the loop then compares each pair, naming
    // the case on failure. The last code of each table is tested next to the first code past it,
    // so an off-by-one at either end shows.
    const QList<Case> cases{
        {"age 0", ProfileUtilities::ageAsString(0), "No Entry"},
        {"age 2", ProfileUtilities::ageAsString(2), "30-39"},
        {"age 6", ProfileUtilities::ageAsString(6), "67+"},
        {"age 7", ProfileUtilities::ageAsString(7), ""},
        {"age -1", ProfileUtilities::ageAsString(-1), ""},
        {"connection 8", ProfileUtilities::connectionTypeAsString(8), "Don't Know"},
        {"connection 9", ProfileUtilities::connectionTypeAsString(9), ""},
        {"ethnicity 22", ProfileUtilities::ethnicityAsString(22), "Russian"},
        {"ethnicity 23", ProfileUtilities::ethnicityAsString(23), ""},
        {"gender 0 short", ProfileUtilities::genderAsString(0, true), "-"},
        {"gender 0 full", ProfileUtilities::genderAsString(0, false), "No Entry"},
        {"gender 2 short", ProfileUtilities::genderAsString(2, true), "F"},
        {"gender 3", ProfileUtilities::genderAsString(3, false), ""},
        {"status 11", ProfileUtilities::statusAsString(11), "Committed Relationship"},
        {"status 12", ProfileUtilities::statusAsString(12), ""},
        {"rating 0", ProfileUtilities::ratingAsString(0), "Tombstone_Small"},
        {"rating 13", ProfileUtilities::ratingAsString(13), "Star_Small_Red"},
        {"rating 25", ProfileUtilities::ratingAsString(25), "Gemstone_Small_Diamond"},
        {"rating 26", ProfileUtilities::ratingAsString(26), ""},
        {"rating none", ProfileUtilities::ratingAsString(QVariant()), ""},
        {"age and gender", ProfileUtilities::stringForAge(2, 1), "Male, 30-39 years old"},
        {"age alone", ProfileUtilities::stringForAge(2, 0), "30-39 years old"},
        {"gender alone", ProfileUtilities::stringForAge(0, 2), "Female"},
        {"neither", ProfileUtilities::stringForAge(0, 0), ""},
        {"age out of range still takes its branch", ProfileUtilities::stringForAge(9, 1), "Male,  years old"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ProfileUtilities, EveryRatingLevelHasAPictureOfItsOwn) {
    QList<QImage> pictures;
    // Each level's picture must differ from every lower level's, so no two levels share an image;
    // level 26 gives a null pixmap.
    for (int level = 0; level <= 25; ++level) {
        const QImage picture = ProfileUtilities::ratingImage(level).toImage();
        ASSERT_FALSE(picture.isNull()) << level;
        EXPECT_FALSE(pictures.contains(picture)) << "level " << level << " looks like a lower one";
        pictures << picture;
    }
    EXPECT_TRUE(ProfileUtilities::ratingImage(26).isNull());
}

TEST(ProfileUtilities, PopUpsHoldOneItemPerCodeInOrder) {
    QComboBox popUp;
    // The stale item must go, because each setup clears the box before adding its items. So the
    // counts are exactly one per code: status 0..11 gives 12 items, age 0..6 gives 7.
    popUp.addItem(QStringLiteral("stale"));
    ProfileUtilities::setupStatusPopUp(&popUp);
    EXPECT_EQ(popUp.count(), 12);
    EXPECT_EQ(popUp.itemText(4), "Single - Divorced");
    ProfileUtilities::setupAgePopUp(&popUp);
    EXPECT_EQ(popUp.count(), 7);
    ProfileUtilities::setupGenderPopUp(&popUp);
    EXPECT_EQ(popUp.count(), 3);
    EXPECT_EQ(popUp.itemText(0), "No Entry");
    ProfileUtilities::setupEthnicityPopUp(&popUp);
    EXPECT_EQ(popUp.count(), 23);
    ProfileUtilities::setupConnectionTypePopUp(&popUp);
    EXPECT_EQ(popUp.count(), 9);
    ProfileUtilities::setupCountryPopUp(&popUp);
    ASSERT_EQ(popUp.count(), 192);
    EXPECT_EQ(popUp.itemText(0), "No Entry");
    EXPECT_EQ(popUp.itemText(1), "United States");
    EXPECT_EQ(popUp.itemText(43), "Ivory Coast");
    EXPECT_EQ(popUp.itemText(191), "Zimbabwe");
}

TEST(ProfileUtilities, InterestsJoinAndSplit) {
    EXPECT_EQ(ProfileUtilities::interestsArrayToString({"chess", "jazz", "go"}), "chess, jazz, go");
    EXPECT_EQ(ProfileUtilities::interestsArrayToString({}), "");
    // Splitting cuts at each comma and trims spaces and tabs from each piece. It keeps the empty
    // piece between two commas, and an empty string gives one empty entry, not an empty list.
    EXPECT_EQ(ProfileUtilities::interestsStringToArray(" chess,\tjazz ,,go "),
              QStringList({"chess", "jazz", "", "go"}));
    EXPECT_EQ(ProfileUtilities::interestsStringToArray(""), QStringList({""}));
}
