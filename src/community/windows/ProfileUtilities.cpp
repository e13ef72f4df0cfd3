/*
 * Maps the integer codes of a profile to translated texts through fixed tables indexed by code. It
 * fills combo boxes by asking for the text of code 0, 1, 2 … until the empty text comes back, so
 * an item's index equals its code. Most tables leave slot 0 as nullptr, which lookUp turns into
 * the default table's "No Entry". Gender keeps its own "No Entry" and a short form. Countries are
 * a plain list placed after "No Entry" in the country menu. Interests convert between a list and
 * comma-joined text.
 */
#include "community/windows/ProfileUtilities.h"

#include "ui/RatingPictures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <array>
#include <functional>

namespace {

// Translation context of the texts the tables share: "No Entry" and the age phrases built by
// stringForAge.
constexpr char kDefaultTable[] = "Localizable";
// QT_TRANSLATE_NOOP only marks the text for extraction, and translated() looks it up at run time
// in the same context.
const char *const kNoEntry = QT_TRANSLATE_NOOP("Localizable", "No Entry");

// The index is the age code. Seven slots make codes 0 to 6 valid, so code 7 gives the empty text
// and ends a menu fill. Slot 0 shows "No Entry".
const char *const kAges[] = {nullptr,
                             QT_TRANSLATE_NOOP("ProfileAge", "18-29"),
                             QT_TRANSLATE_NOOP("ProfileAge", "30-39"),
                             QT_TRANSLATE_NOOP("ProfileAge", "40-49"),
                             QT_TRANSLATE_NOOP("ProfileAge", "50-59"),
                             QT_TRANSLATE_NOOP("ProfileAge", "60-66"),
                             QT_TRANSLATE_NOOP("ProfileAge", "67+")};

// Connection-type codes 0 to 8. The layout matches kAges, with nullptr at 0 for "No Entry".
const char *const kConnectionTypes[] = {nullptr,
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "Modem"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "ISDN"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "DSL"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "Cable Modem"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "T1"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "T3"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "LAN"),
                                        QT_TRANSLATE_NOOP("ProfileConnectionType", "Don't Know")};

// Ethnicity codes 0 to 22, with nullptr at 0. The English texts are also the translation keys, so
// editing one detaches it from existing translations.
const char *const kEthnicities[] = {nullptr,
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Caucasian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "African American"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Hispanic/Latino"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Native American"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "British Islander"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "West European"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "East European"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "North European"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "South European"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Arabian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "West Asian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "South Asian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "East Asian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "African"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Central American"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "South American"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Caribean"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Canadian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Icelandic"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Austrailian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Indonesian"),
                                    QT_TRANSLATE_NOOP("ProfileEthnicity", "Russian")};

// Unlike the other tables, gender code 0 has its own entry, translated in the ProfileGender
// context rather than the default one.
const char *const kGenders[] = {QT_TRANSLATE_NOOP("ProfileGender", "No Entry"),
                                QT_TRANSLATE_NOOP("ProfileGender", "Male"),
                                QT_TRANSLATE_NOOP("ProfileGender", "Female")};
// Short forms for forMini. Slot 0 is never read because genderAsString returns "-" for code 0
// before indexing.
const char *const kShortGenders[] = {nullptr, QT_TRANSLATE_NOOP("ProfileGender", "M"),
                                     QT_TRANSLATE_NOOP("ProfileGender", "F")};

// Status codes 0 to 11, with nullptr at 0 for "No Entry".
const char *const kStatuses[] = {nullptr,
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Single"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Single - With Children"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Single - Never Married"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Single - Divorced"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Single - Widowed"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Single - Widower"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Separated"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Married - With Children"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Married - Without Children"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Engaged"),
                                 QT_TRANSLATE_NOOP("ProfileStatus", "Committed Relationship")};

// Country names in menu order. Item i of the country pop-up is entry i − 1 here, because "No
// Entry" is item 0. Inserting or moving a name shifts every later menu index.
const char *const kCountries[] = {"United States",
                                  "Afghanistan",
                                  "Albania",
                                  "Algeria",
                                  "Andorra",
                                  "Angola",
                                  "Antigua and Barbuda",
                                  "Argentina",
                                  "Armenia",
                                  "Australia",
                                  "Austria",
                                  "Azerbaijan",
                                  "Bahamas",
                                  "Bahrain",
                                  "Bangladesh",
                                  "Barbados",
                                  "Belarus",
                                  "Belgium",
                                  "Belize",
                                  "Benin",
                                  "Bhutan",
                                  "Bolivia",
                                  "Bosnia and Herzegovina",
                                  "Botswana",
                                  "Brazil",
                                  "Brunei",
                                  "Burkina Faso",
                                  "Burma",
                                  "Burundi",
                                  "Cambodia",
                                  "Cameroon",
                                  "Canada",
                                  "Cape Verde Islands",
                                  "Central African Republic",
                                  "Chad",
                                  "Chile",
                                  "China",
                                  "Colombia",
                                  "Comoros",
                                  "Congo (brazzaville)",
                                  "Congo (kinshasa)",
                                  "Costa Rica",
                                  "Ivory Coast",
                                  "Croatia",
                                  "Cuba",
                                  "Cyprus",
                                  "Czech Republic",
                                  "Denmark",
                                  "Djibouti",
                                  "Dominica",
                                  "Dominican Republic",
                                  "Ecuador",
                                  "Egypt",
                                  "El Salvador",
                                  "Equatorial Guinea",
                                  "Eritrea",
                                  "Estonia",
                                  "Ethiopia",
                                  "European Union",
                                  "Fiji",
                                  "Finland",
                                  "France",
                                  "Gabon",
                                  "Gambia",
                                  "Georgia",
                                  "Germany",
                                  "Ghana",
                                  "Greece",
                                  "Grenada",
                                  "Guatemala",
                                  "Guinea",
                                  "Guinea-Bissau",
                                  "Guyana",
                                  "Haiti",
                                  "Holy See",
                                  "Honduras",
                                  "Hungary",
                                  "Iceland",
                                  "India",
                                  "Indonesia",
                                  "Iran",
                                  "Iraq",
                                  "Ireland",
                                  "Israel",
                                  "Italy",
                                  "Jamaica",
                                  "Japan",
                                  "Jordan",
                                  "Kazakhstan",
                                  "Kenya",
                                  "Kiribati Republic",
                                  "Kuwait",
                                  "Kyrgyz Republic",
                                  "Laos",
                                  "Latvia",
                                  "Lebanon",
                                  "Lesotho",
                                  "Liberia",
                                  "Libya",
                                  "Liechtenstein",
                                  "Lithuania",
                                  "Luxembourg",
                                  "Macedonia",
                                  "Madagascar",
                                  "Malawi",
                                  "Malaysia",
                                  "Maldives",
                                  "Mali",
                                  "Malta",
                                  "Marshall Islands",
                                  "Mauritania",
                                  "Mauritius",
                                  "Mayotte Island",
                                  "Mexico",
                                  "Micronesia",
                                  "Moldova",
                                  "Monaco",
                                  "Mongolia",
                                  "Morocco",
                                  "Mozambique",
                                  "Namibia",
                                  "Nauru",
                                  "Nepal",
                                  "Netherlands",
                                  "New Zealand",
                                  "Nicaragua",
                                  "Niger",
                                  "Nigeria",
                                  "North Korea",
                                  "Norway",
                                  "Oman",
                                  "Pakistan",
                                  "Palau",
                                  "Panama",
                                  "Papua New Guinea",
                                  "Paraguay",
                                  "Peru",
                                  "Philippines",
                                  "Poland",
                                  "Portugal",
                                  "Qatar",
                                  "Romania",
                                  "Russia",
                                  "Rwanda",
                                  "Saint Kitts and Nevis",
                                  "Saint Lucia",
                                  "Saint Vincent",
                                  "Samoa",
                                  "San Marino",
                                  "Sao Tome and Principe",
                                  "Saudi Arabia",
                                  "Senegal Republic",
                                  "Seychelle Islands",
                                  "Sierra Leone",
                                  "Singapore",
                                  "Slovak Republic",
                                  "Slovenia",
                                  "Solomon Islands",
                                  "Somalia",
                                  "South Africa",
                                  "South Korea",
                                  "Spain",
                                  "Sri Lanka",
                                  "Sudan",
                                  "Suriname",
                                  "Swaziland",
                                  "Sweden",
                                  "Switzerland",
                                  "Syria",
                                  "Tajikistan",
                                  "Tanzania",
                                  "Thailand",
                                  "Togo",
                                  "Tonga",
                                  "Trinidad and Tobago",
                                  "Tunisia",
                                  "Turkey",
                                  "Turkmenistan",
                                  "Tuvalu",
                                  "Uganda",
                                  "Ukraine",
                                  "United Arab Emirates",
                                  "United Kingdom",
                                  "Uruguay",
                                  "Uzbekistan",
                                  "Vanuatu",
                                  "Venezuela",
                                  "Vietnam",
                                  "Yemen",
                                  "Zambia",
                                  "Zimbabwe"};

// QCoreApplication::translate returns the source text itself when no translation is installed, so
// English shows by default.
QString translated(const char *table, const char *text) {
    return QCoreApplication::translate(table, text);
}

// A table's text for a code: "No Entry" from the default table at 0 unless the table has its own.
template <std::size_t N>
QString lookUp(const char *const (&texts)[N], const char *table, const QVariant &code) {
    // toInt gives 0 for a null or non-numeric QVariant, so a missing code reads as "No Entry".
    const int value = code.toInt();
    // An out-of-range code gives the empty text, and fill relies on that to stop. With kAges, N is
    // 7, so code 7 returns empty.
    if (value < 0 || value >= int(N)) return {};
    // A nullptr slot falls back to the shared "No Entry" of the default table.
    if (!texts[value]) return translated(kDefaultTable, kNoEntry);
    return translated(table, texts[value]);
}

// Clears the box, then adds textOf(0), textOf(1) and so on until one is empty, so item index
// equals code. textOf must become empty at some code for the loop to end. A null box is left
// alone.
void fill(QComboBox *popUp, const std::function<QString(int)> &textOf) {
    if (!popUp) return;
    popUp->clear();
    for (int code = 0;; ++code) {
        const QString text = textOf(code);
        if (text.isEmpty()) break;
        popUp->addItem(text);
    }
}

} // namespace

// Codes 0 to 6. For example, 2 gives "30-39" and 0 gives "No Entry".
QString ProfileUtilities::ageAsString(const QVariant &code) {
    return lookUp(kAges, "ProfileAge", code);
}

QString ProfileUtilities::connectionTypeAsString(const QVariant &code) {
    return lookUp(kConnectionTypes, "ProfileConnectionType", code);
}

QString ProfileUtilities::ethnicityAsString(const QVariant &code) {
    return lookUp(kEthnicities, "ProfileEthnicity", code);
}

// Codes below 0 or above 2 give the empty text in both forms. Code 2 gives "Female", or "F" with
// forMini. Code 0 with forMini gives the untranslated "-" instead of "No Entry".
QString ProfileUtilities::genderAsString(const QVariant &code, bool forMini) {
    const int value = code.toInt();
    if (value < 0 || value > 2) return {};
    if (!forMini) return translated("ProfileGender", kGenders[value]);
    return value == 0 ? QStringLiteral("-") : translated("ProfileGender", kShortGenders[value]);
}

QString ProfileUtilities::statusAsString(const QVariant &code) {
    return lookUp(kStatuses, "ProfileStatus", code);
}

// An invalid QVariant means no level and gives the empty text without asking ratingpictures. A
// valid one goes through toInt, so non-numeric values become level 0.
QString ProfileUtilities::ratingAsString(const QVariant &level) {
    return level.isValid() ? ratingpictures::ratingAsString(level.toInt()) : QString();
}

QPixmap ProfileUtilities::ratingImage(const QVariant &level) {
    const QString name = ratingAsString(level);
    // The name is a resource base name turned into ":/images/<name>.png". An empty name yields a
    // null pixmap without touching the resources.
    return name.isEmpty() ? QPixmap() : QPixmap(QStringLiteral(":/images/%1.png").arg(name));
}

// Each part shows by its code being non-zero, not by its text. Gender 1 with age 2 fills "%1, %2
// years old" as "Male, 30-39 years old".
QString ProfileUtilities::stringForAge(const QVariant &age, const QVariant &gender) {
    const QString genderText = genderAsString(gender, false);
    const QString ageText = ageAsString(age);
    const bool hasGender = gender.toInt() != 0;
    const bool hasAge = age.toInt() != 0;
    if (hasGender && hasAge)
        return translated(kDefaultTable, QT_TRANSLATE_NOOP("Localizable", "%1, %2 years old"))
            .arg(genderText, ageText);
    if (hasGender) return genderText;
    if (hasAge)
        return translated(kDefaultTable, QT_TRANSLATE_NOOP("Localizable", "%1 years old")).arg(ageText);
    // Both codes 0: the empty text, which agesAndGenders skips.
    return {};
}

// Walks gender codes 0 to 2 and age codes 0 to 6 until each lookup turns empty, keeping the
// non-empty results. That is 3 × 7 = 21 pairs, less the empty (0, 0), giving 20 texts.
QStringList ProfileUtilities::agesAndGenders() {
    QStringList texts;
    for (int gender = 0; !genderAsString(gender, false).isEmpty(); ++gender)
        for (int age = 0; !ageAsString(age).isEmpty(); ++age)
            if (const QString text = stringForAge(age, gender); !text.isEmpty()) texts << text;
    return texts;
}

// Each pop-up gets items whose index is the code the matching …AsString accepts, with item 0 "No
// Entry".
void ProfileUtilities::setupAgePopUp(QComboBox *popUp) {
    fill(popUp, [](int code) { return ageAsString(code); });
}

void ProfileUtilities::setupGenderPopUp(QComboBox *popUp) {
    // Uses the long form: "No Entry", "Male", "Female".
    fill(popUp, [](int code) { return genderAsString(code, false); });
}

void ProfileUtilities::setupEthnicityPopUp(QComboBox *popUp) {
    fill(popUp, [](int code) { return ethnicityAsString(code); });
}

void ProfileUtilities::setupConnectionTypePopUp(QComboBox *popUp) {
    fill(popUp, [](int code) { return connectionTypeAsString(code); });
}

void ProfileUtilities::setupStatusPopUp(QComboBox *popUp) {
    fill(popUp, [](int code) { return statusAsString(code); });
}

// Each name is translated in the ProfileCountry context. The result has no "No Entry", so index i
// here is menu item i + 1.
QStringList ProfileUtilities::countries() {
    QStringList names;
    for (const char *name : kCountries)
        names << translated("ProfileCountry", name);
    return names;
}

// Built directly rather than through fill, because the names come from a list rather than a code
// lookup. The default table's "No Entry" goes first, as ProfileLocation::split expects of the
// titles.
void ProfileUtilities::setupCountryPopUp(QComboBox *popUp) {
    if (!popUp) return;
    popUp->clear();
    popUp->addItems(QStringList{translated(kDefaultTable, kNoEntry)} + countries());
}

// Joins with ", ". interestsStringToArray reverses this and drops the blank after each comma, but
// an interest that itself holds a comma comes back as two.
QString ProfileUtilities::interestsArrayToString(const QStringList &interests) {
    return interests.join(QStringLiteral(", "));
}

QStringList ProfileUtilities::interestsStringToArray(const QString &text) {
    QStringList pieces;
    // QString::split keeps empty parts, so "a,,b" gives three pieces and the empty text gives one
    // empty piece.
    for (QString piece : text.split(u',')) {
        qsizetype start = 0;
        // Only spaces and tabs are trimmed, not newlines. For example, " golf\t" becomes "golf".
        while (start < piece.size() && (piece[start] == u' ' || piece[start] == u'\t'))
            ++start;
        qsizetype end = piece.size();
        while (end > start && (piece[end - 1] == u' ' || piece[end - 1] == u'\t'))
            --end;
        pieces << piece.mid(start, end - start);
    }
    return pieces;
}
