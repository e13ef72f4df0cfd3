#pragma once

// "validateToolbarButtons", posted by the windows, is the window layer's.
#include "platform/windows/WindowNotifications.h"

// The emoticon picker: a chosen emoticon (its text form under "text"), and the pointer entering and
// leaving one of its cells (the cell is the poster).
inline constexpr char kInsertEmoticon[] = "insertEmoticon";
inline constexpr char kEnterEmoticon[] = "enterEmoticon";
inline constexpr char kExitEmoticon[] = "exitEmoticon";
