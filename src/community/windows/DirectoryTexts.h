#pragma once

#include <QString>

// The community pane's computed lines. Localized through the pane's translation context.
namespace directorytexts {

// The directory server's welcome text without its first sentence: the text after the first ". " (and a
// second blank right after it); the whole text when it holds no ". ".
QString welcomeText(const QString &text);
// "1 User" or "%d Users".
QString userCount(int count);
// The detailed list's page line for the first index on the page and the list's size; empty for an
// empty page.
QString pageLine(int firstIndex, int count);

} // namespace directorytexts
