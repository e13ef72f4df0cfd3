#pragma once

// Posted by a window when a state its menu validation reads has changed.
inline constexpr char kValidateToolbarButtons[] = "validateToolbarButtons";
