#pragma once

#include <QString>

// A file name a save panel offers for a text others wrote (a subject, a member's name): one line, no
// folder in it, not hidden, not ending in a full stop, short enough for the file system with an extension
// added.
namespace proposedfilename {

inline constexpr qsizetype kMaxUtf8Bytes = 200;

// The fallback when nothing of the text is left.
QString from(const QString &text, const QString &fallback);

} // namespace proposedfilename
