#pragma once

// How long a test waits for something it expects to happen: a reply, a connection, a window, a line.
// Every wait returns as soon as the thing happens, so this bound only decides how long a broken run
// takes to fail; it is wide enough for a machine busy with other work to keep up.
inline constexpr int kEventWaitMs = 30000;
