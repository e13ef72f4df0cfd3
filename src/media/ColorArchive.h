#pragma once

#include "foundation/Color.h"

#include <QByteArray>
#include <optional>

// Colours kept as data in caption records: a tag and the four components, lossless.
namespace colorarchive {

QByteArray archivedData(const Color &color);
// nullopt for data that holds no archived colour.
std::optional<Color> unarchiveColor(const QByteArray &data);

} // namespace colorarchive
