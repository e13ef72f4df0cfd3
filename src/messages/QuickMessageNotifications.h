#pragma once

// Posted once a received message is in the inbox (user info: its record as stored), and by whoever
// changes an inbox message that the lists show.
inline constexpr char kNewInboxMessageNotification[] = "newInboxMessage";
// Posted once a sent message's copy is in the outbox.
inline constexpr char kNewOutboxMessageNotification[] = "newOutboxMessage";
// The outcome of a sent quick message (user info: the send-status record).
inline constexpr char kQMStatusNotification[] = "qmStatusNotification";
// The outcome of a sent video mail (user info: "uuid" and "returnCode").
inline constexpr char kVMailStatusNotification[] = "vmailStatusNotification";
// Posted by a message box that found one of its files damaged and replaced it while open (its repairs
// are taken from the box, see QMManager::takeRepairs).
inline constexpr char kMessageStoreRepairedNotification[] = "messageStoreRepaired";
