#pragma once

#include <QString>

// The pictures of the rating levels, by the names of the program's images.
namespace ratingpictures {

// The name of the level's small picture; the empty text outside 0 to 25.
QString ratingAsString(int level);

} // namespace ratingpictures
