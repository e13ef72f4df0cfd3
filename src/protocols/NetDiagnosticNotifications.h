#pragma once

// Posted with the network diagnostic's addresses and ports from the web service (the record as user info).
inline constexpr char kNetDiagnosticHTTPNotification[] = "netDiagnosticHTTPNotification";
