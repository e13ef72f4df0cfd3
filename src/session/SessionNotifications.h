#pragma once

// Posted by whoever changes the session's pal lists, around the change.
inline constexpr char kWillChangePalsNotification[] = "willChangePalsNotification";
inline constexpr char kDidChangePalsNotification[] = "didChangePalsNotification";
// True in a did-change's user info when the change is a state the presence server pushed: many may
// arrive in one read, and a view may fold them into one update on the event loop's next turn.
inline constexpr char kPalsChangePushedKey[] = "pushed";
// With it, the user ID of the one pal whose state was pushed: a view updates that pal's rows alone.
inline constexpr char kPalsChangePushedUserIDKey[] = "pushedUserID";
// Posted when the own online state has changed.
inline constexpr char kOnlineStateChangedNotification[] = "onlineStateChanged";
// Posted after the refuse list has changed.
inline constexpr char kReloadRefusalsNotification[] = "reloadRefusalsNotification";
