/*
 * Maps a rating level to the name of its small picture by indexing a fixed table of image names; a
 * level outside the table gives an empty string.
 */
#include "ui/RatingPictures.h"

#include <iterator>

namespace {

// Ordered by level: index 0 is the tombstone, then five variants each of smile, cool smile, star,
// shooting star and gemstone, 26 entries in all, so valid levels run from 0 to 25.
const char *const kRatingImages[] = {"Tombstone_Small",
                                     "Smile_Small_Green",
                                     "Smile_Small_Blue",
                                     "Smile_Small_Red",
                                     "Smile_Small_Orange",
                                     "Smile_Small_Yellow",
                                     "Cool_Smile_Small_Green",
                                     "Cool_Smile_Small_Blue",
                                     "Cool_Smile_Small_Red",
                                     "Cool_Smile_Small_Orange",
                                     "Cool_Smile_Small_Yellow",
                                     "Star_Small_Green",
                                     "Star_Small_Blue",
                                     "Star_Small_Red",
                                     "Star_Small_Orange",
                                     "Star_Small_Yellow",
                                     "Shooting_Star_Small_Green",
                                     "Shooting_Star_Small_Blue",
                                     "Shooting_Star_Small_Red",
                                     "Shooting_Star_Small_Orange",
                                     "Shooting_Star_Small_Yellow",
                                     "Gemstone_Small_Topaz",
                                     "Gemstone_Small_Sapphire",
                                     "Gemstone_Small_Ruby",
                                     "Gemstone_Small_Emerald",
                                     "Gemstone_Small_Diamond"};
} // namespace

QString ratingpictures::ratingAsString(int level) {
    // The bound comes from the table's size, so adding a name widens the range; level 26 or -1
    // returns an empty QString.
    if (level < 0 || level >= int(std::size(kRatingImages))) return {};
    return QString::fromLatin1(kRatingImages[level]);
}
