#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

class QObject;

// The member's desktop address book (the evolution-data-server one), read for the people who have
// e-mail addresses. Only people come back, never contact lists (groups).
//
// No call waits on the address-book daemons: a read returns at once and its answer comes later, on
// the main thread, to a handler that runs only while its context object still lives. A daemon that
// does not answer within the time-out gives an answer of "unavailable". What is read is bounded: at
// most kMaxPeople people with kMaxAddressesPerPerson addresses each, names and addresses cut to a
// sane length, so a huge or hostile book cannot take the memory. The client library opens with the
// first read; where it is missing, every read answers "unavailable". Main thread only.
class AddressBook {
public:
    static constexpr int kMaxPeople = 2000;
    static constexpr int kMaxAddressesPerPerson = 10;
    static constexpr int kMaxNameLength = 120;
    // The longest address mail can carry.
    static constexpr int kMaxAddressLength = 254;
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

    struct Person {
        QString name;               // one line of plain text; never empty (the first address stands in)
        QStringList emailAddresses; // in the book's order, the preferred one first
    };
    struct Contents {
        bool available = false; // the book answered
        QString error;          // why it did not, for the member to read
        QList<Person> people;   // sorted by family name, then given name
        bool truncated = false; // more people than kMaxPeople have addresses
    };
    using Handler = std::function<void(const Contents &contents)>;

    // The member's own (built-in) address book, or the book of that source identifier.
    explicit AddressBook(QString sourceUid = QString());

    // Reads the book; `done` gets the answer on the main thread unless `context` went first.
    void readPeople(QObject *context, Handler done,
                    std::chrono::milliseconds timeout = kDefaultTimeout) const;

    // An address as the book holds it, made one sendable address: "Name <a@b>" gives "a@b"; one with
    // blanks, commas, controls or more than kMaxAddressLength characters gives the empty text.
    static QString cleanAddress(const QString &value);
    // A name as one line of plain text of at most kMaxNameLength characters.
    static QString cleanName(const QString &value);

private:
    QString sourceUid_;
};
