#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// Bounds what one web-service reply can make the client build. Its numbered lists (a login's pals, groups,
// refusals and own interests, a profile's interests, the waiting messages' IDs, the matches of an interest
// search, the diagnostic ports) are each read to a bound of their own kind: the entries past it are skipped
// unread, and every other field is kept wherever it stands, before or after them. The fields outside every
// list have a bound of their own, which no reply of the service comes near: a reply of more is refused.
// One for each reply read; it counts the fields as they come.
class ReplyFieldBounds {
public:
    // The most entries of each list read, by number, each above what the service's members meet. A list's
    // entries are read, and cost the client, as they are built; reading each list at its bound takes a few
    // milliseconds (bench/MultipartReplyBench).
    static constexpr qsizetype kMostPals = 10000;
    static constexpr qsizetype kMostPalGroups = 1000; // the service keeps 100 at most
    static constexpr qsizetype kMostRefusals = 10000;
    static constexpr qsizetype kMostOwnInterests = 10000;   // sent back whole with the member's profile
    static constexpr qsizetype kMostMemberInterests = 1000; // another member's: the first 100 show
    static constexpr qsizetype kMostWaitingMessages = 500;  // the rest are listed once these are fetched
    static constexpr qsizetype kMostInterestMatches = 5000;
    static constexpr qsizetype kMostDiagnosticPorts = 256;
    // The most fields outside every list (or without a name to tell): a login's reply carries some 70.
    static constexpr qsizetype kMostOtherFields = 1000;
    // The most bytes of a field's value read, but for a picture's or a clip's bytes. The longest text the
    // client keeps of a field is 32,767 characters, but the characters the clean-up drops (direction
    // formatting, controls, marks past their bound) come on top of those; a value of this many bytes still
    // shows what follows a mebibyte of them, form-encoded, and costs the interface thread a small part of a
    // second. A number or a flag needs far less.
    static constexpr qsizetype kMostValueBytes = 16 * 1024 * 1024;

    enum class Entry {
        Read,
        Skipped, // a list's entry past its bound, or one it repeats: never built
        Refused, // one field too many outside the lists: the reply is none the service sends
    };

    // The lists of the script's replies (none for a script whose replies hold no list).
    explicit ReplyFieldBounds(QLatin1StringView script);

    // A field of the reply, by its name as it comes, in the reply's order. Once refused, always refused.
    Entry take(QByteArrayView name);
    // A field without a name to tell, or with one only a MIME library reads, counts outside every list.
    Entry takeUnnamed();
    // Whether a name is a list's entry past its bound: for names a MIME library read, which may differ
    // from what the headers seemed to say.
    bool isPastItsBound(QByteArrayView name) const;
    // Logs, for each list cut, how much of it was left out.
    void logWhatWasLeftOut() const;

private:
    struct Field {
        QByteArrayView prefix; // the field name before the number
        QByteArrayView suffix; // after it: empty for all but one
    };
    struct List {
        const char *what;
        QList<Field> fields;
        qsizetype first; // the first number: 1, or 0 for the diagnostic ports
        qsizetype most;
    };
    struct Counts {
        qsizetype read = 0;
        qsizetype skipped = 0;
        qint64 highest = 0; // the highest number met past the bound
    };
    // The list a name is an entry of (-1: none) and its number (-1 when not written as the service writes
    // one: plain decimal digits, no leading zero).
    struct Listed {
        qsizetype list = -1;
        qint64 number = -1;
    };
    static QList<List> listsOf(QLatin1StringView script);
    Listed find(QByteArrayView name) const;
    bool isWithinBound(const Listed &listed) const;

    QString script_;
    QList<List> lists_;
    QList<Counts> counts_;
    qsizetype others_ = 0;
    bool refused_ = false;
};
