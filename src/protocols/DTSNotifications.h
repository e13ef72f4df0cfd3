#pragma once

// Posted without object by the presence and directory clients on every connect, disconnect and
// connect time-out.
inline constexpr char kNetworkingStateNotification[] = "networkingStateNotification";
// Posted by the presence client (as object) when the server has accepted its login.
inline constexpr char kDTSLoginNotification[] = "DTSLogin";
// Posted with a presence record (the user info) when the server reports one user's status.
inline constexpr char kCheckUserNotification[] = "checkUserNotification";
// Posted with the own profile record (the user info) when ratings have changed.
inline constexpr char kRatingsHaveChangedNotification[] = "ratingsHaveChanged";
