#pragma once

class QPushButton;

// Push buttons in crowded rows (toolbars): the style gives a titled push button a generous least width,
// which would keep a row of them from fitting a window; these may shrink to their title.
namespace buttonsizing {

// The room a title needs in a button: its width plus a little padding on each side.
int titleWidth(const QPushButton &button);
// Lets a row shrink the button down to its title (and no further) when it has less room than the
// button would like.
void allowShrinkingToTitle(QPushButton &button);

} // namespace buttonsizing
