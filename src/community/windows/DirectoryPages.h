#pragma once

// The detailed member list's pages of five profile cards, by the index of the first member on a page.
namespace directorypages {

inline constexpr int kPageSize = 5;

// Members on the page that starts at firstIndex: min(max(count - firstIndex, 0), 5).
int pageSize(int firstIndex, int count);
bool hasPrevious(int firstIndex);
bool hasNext(int firstIndex, int count);
// The first index after next (forward) or previous; none (-1) when it would lie past the list.
int navigate(int firstIndex, int count, bool forward);

} // namespace directorypages
