#pragma once

// Posted when the session's directory member list was replaced (object: the client that replaced it).
inline constexpr char kReloadDirectoryUsersNotification[] = "reloadDirectoryUsersNotification";
// Posted when the session's list of directory servers was replaced (object: the directory client).
inline constexpr char kReloadDirectoryServersNotification[] = "reloadDirectoryServersNotification";
