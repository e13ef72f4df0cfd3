#pragma once

#include <QByteArray>
#include <optional>

// One message from a directory server: its three-letter command and the bytes after the ";" that follows
// it. A member list ("LSC", "LSA") comes with its two counts and its inflated text instead; the text is
// absent when the list's stream did not inflate.
struct QBSMessage {
    QByteArray command;
    QByteArray data;
    bool isList = false;
    int onlineCount = 0;
    int listedCount = 0;
    std::optional<QByteArray> listText;
};
