#pragma once

#include <QString>

class QWidget;

// A window's frame kept in the user defaults under an autosave name: the saved frame is applied when the
// name is given, and the frame is saved whenever the window moves or changes size while shown. Windows
// of one kind share a name (and so a saved frame); the name also tells which windows are of one kind.
namespace frameautosave {

// Applies the frame saved under the name, if any, and keeps saving it there from now on.
void setFrameAutosaveName(QWidget *window, const QString &name);
// The window's autosave name; empty for a window without one.
QString frameAutosaveName(const QWidget *window);
// Marks a window as of a kind without saving its frame (a window that keeps its frame itself).
void setKindName(QWidget *window, const QString &name);
bool hasSavedFrame(const QString &name);

} // namespace frameautosave
