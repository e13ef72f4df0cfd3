#pragma once

// Posted by a window when a state its menu validation reads has changed.
inline constexpr char kValidateToolbarButtons[] = "validateToolbarButtons";

// The emoticon picker: a chosen emoticon (its text form under "text"), and the pointer entering and
// leaving one of its cells (the cell is the poster).
inline constexpr char kInsertEmoticon[] = "insertEmoticon";
inline constexpr char kEnterEmoticon[] = "enterEmoticon";
inline constexpr char kExitEmoticon[] = "exitEmoticon";
