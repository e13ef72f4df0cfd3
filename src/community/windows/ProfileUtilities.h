#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;

// Turns the small integer codes of a member profile (age band, connection type, ethnicity, gender,
// relationship status, rating level) into the texts and rating pictures the windows show, and fills the
// pop-up menus with which the member picks a value: in those menus an item's index is its code, item 0
// always "No Entry". Texts are translated per table, the English text being the key and the fall-back.
// Codes outside a table give the empty text. No state; main thread only.
class ProfileUtilities {
public:
    static QString ageAsString(const QVariant &code);
    static QString connectionTypeAsString(const QVariant &code);
    static QString ethnicityAsString(const QVariant &code);
    // forMini: the short form of narrow columns and cards ("-", "M", "F").
    static QString genderAsString(const QVariant &code, bool forMini);
    static QString statusAsString(const QVariant &code);
    // The name of the rating level's small picture; the empty text outside 0 to 25.
    static QString ratingAsString(const QVariant &level);
    // The rating level's picture, or a null one when the level has none.
    static QPixmap ratingImage(const QVariant &level);
    // "Male, 30-39 years old", "Male", "30-39 years old" or empty, by which codes are not 0.
    static QString stringForAge(const QVariant &age, const QVariant &gender);
    // Every text stringForAge gives, for the room a field showing them needs.
    static QStringList agesAndGenders();

    static void setupAgePopUp(QComboBox *popUp);
    static void setupGenderPopUp(QComboBox *popUp);
    static void setupEthnicityPopUp(QComboBox *popUp);
    static void setupConnectionTypePopUp(QComboBox *popUp);
    static void setupStatusPopUp(QComboBox *popUp);
    // "No Entry" and the 191 country and region names.
    static void setupCountryPopUp(QComboBox *popUp);
    static QStringList countries(); // the names without "No Entry", in menu order

    static QString interestsArrayToString(const QStringList &interests);
    // Split at every comma, blanks and tabs trimmed; empty pieces stay.
    static QStringList interestsStringToArray(const QString &text);
};
