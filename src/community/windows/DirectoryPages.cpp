/*
 * Plain arithmetic on the first index of a page, with no state. With 12 members, pages start at 0,
 * 5 and 10, and pageSize(10, 12) is 2.
 */
#include "community/windows/DirectoryPages.h"

#include <algorithm>

namespace directorypages {

int pageSize(int firstIndex, int count) {
    return std::min(std::max(count - firstIndex, 0), kPageSize);
}

bool hasPrevious(int firstIndex) {
    return firstIndex > 0;
}

bool hasNext(int firstIndex, int count) {
    return firstIndex + kPageSize < count;
}

int navigate(int firstIndex, int count, bool forward) {
    // Going back clamps at 0, so going back from 3 gives 0. Going forward from 10 with 12 members
    // gives 15, which returns -1.
    const int next = std::max(forward ? firstIndex + kPageSize : firstIndex - kPageSize, 0);
    return next >= count ? -1 : next;
}

} // namespace directorypages
