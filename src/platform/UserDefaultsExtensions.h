#pragma once

#include "foundation/Color.h"

#include <QString>
#include <optional>

class UserDefaults;

// Colours kept in the user defaults as texts of three or four numbers ("1 0 0", "1 0 0 0.5").
namespace userdefaultsextensions {

// nullopt when the text is missing or shorter than 2 characters.
std::optional<Color> colorForKey(const UserDefaults &defaults, const QString &key);
// nullopt stores the empty text.
void setColor(UserDefaults &defaults, const std::optional<Color> &color, const QString &key);
Color grayForKey(const UserDefaults &defaults, const QString &key);
void setGray(UserDefaults &defaults, const Color &color, const QString &key);

// The text form itself, locale-free: shortest "%g"-style numbers with a '.' decimal point.
QString textFromColor(const Color &color);
std::optional<Color> colorFromText(const QString &text);

} // namespace userdefaultsextensions
