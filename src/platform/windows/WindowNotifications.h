#pragma once

// Posted by a window when a state its menu validation reads has changed: its first responder, a
// selection its commands act on. Toolbar buttons and the router's actions validate themselves again.
inline constexpr char kValidateToolbarButtons[] = "validateToolbarButtons";
