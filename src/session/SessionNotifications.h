#pragma once

// Posted by whoever changes the session's pal lists, around the change.
inline constexpr char kWillChangePalsNotification[] = "willChangePalsNotification";
inline constexpr char kDidChangePalsNotification[] = "didChangePalsNotification";
// Posted when the own online state has changed.
inline constexpr char kOnlineStateChangedNotification[] = "onlineStateChanged";
// Posted after the refuse list has changed.
inline constexpr char kReloadRefusalsNotification[] = "reloadRefusalsNotification";
