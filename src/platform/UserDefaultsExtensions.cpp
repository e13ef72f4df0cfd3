/*
 * Converts colours to and from the text form kept in the user defaults, using std::to_chars and
 * std::from_chars so the numbers never depend on the process locale. Gray levels are stored as
 * plain doubles. colorForKey and setColor wrap the text functions around stringForKey and
 * setString.
 */
#include "platform/UserDefaultsExtensions.h"

#include "platform/UserDefaults.h"

#include <array>
#include <charconv>

namespace userdefaultsextensions {
namespace {

// "%g" of the C locale, whatever locale the process runs in.
void appendNumber(QString &out, double value) {
    std::array<char, 32> buf{};
    // General form with six significant digits, so 1.0/3 becomes "0.333333" and 1 becomes "1".
    const auto result =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 6);
    out.append(QLatin1StringView(buf.data(), result.ptr - buf.data()));
}

} // namespace

QString textFromColor(const Color &color) {
    QString text;
    appendNumber(text, color.red);
    text.append(QLatin1Char(' '));
    appendNumber(text, color.green);
    text.append(QLatin1Char(' '));
    appendNumber(text, color.blue);
    // Alpha is written only when it is not exactly 1, so opaque colours get three numbers.
    if (color.alpha != 1) {
        text.append(QLatin1Char(' '));
        appendNumber(text, color.alpha);
    }
    return text;
}

std::optional<Color> colorFromText(const QString &text) {
    if (text.size() < 2) return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    std::array<double, 4> values{0, 0, 0, 1};
    // Reads up to four numbers; at the first that fails to parse, the remaining ones keep their
    // defaults of 0 for the colour and 1 for alpha, so "1 0" gives red with full alpha.
    for (double &value : values) {
        while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;
        // from_chars accepts a leading minus but not a plus, so a plus is stepped over here.
        if (p < end && *p == '+') ++p;
        double read = 0;
        const auto result = std::from_chars(p, end, read);
        if (result.ec != std::errc()) break;
        value = read;
        p = result.ptr;
    }
    return Color::rgb(values[0], values[1], values[2], values[3]);
}

std::optional<Color> colorForKey(const UserDefaults &defaults, const QString &key) {
    return colorFromText(defaults.stringForKey(key));
}

void setColor(UserDefaults &defaults, const std::optional<Color> &color, const QString &key) {
    defaults.setString(color ? textFromColor(*color) : QString(QLatin1String("")), key);
}

Color grayForKey(const UserDefaults &defaults, const QString &key) {
    return Color::white(defaults.doubleForKey(key));
}

void setGray(UserDefaults &defaults, const Color &color, const QString &key) {
    defaults.setDouble(color.whiteness(), key);
}

} // namespace userdefaultsextensions
