#pragma once

#include <QString>

// What the desktop offers for opening addresses, read from its own files without starting anything: an
// answer in an instant, where handing an address to the desktop's opener can take seconds to fail.
namespace desktophandlers {
// Whether some program of the desktop is set to open addresses of this scheme ("http", "mailto"): a
// browser named by $BROWSER, a handler of the scheme in the desktop's application database, or one of
// the browsers the desktop's opener falls back on, found on the PATH.
bool hasHandlerForScheme(const QString &scheme);
} // namespace desktophandlers
