#pragma once

#include "platform/AddressBook.h"

#include <QList>
#include <QStringList>
#include <QTreeWidget>

// The people of the address book with their e-mail addresses, to choose from: several people, and
// several addresses of each. A person's row shows the name and the first address; each further address
// has a row of its own below it. Groups are not shown. Names and addresses show as plain text.
class PeoplePicker : public QTreeWidget {
    Q_OBJECT
public:
    // One chosen person: all their addresses, and which of them (by position) are chosen.
    struct Selection {
        QStringList emailAddresses;
        QList<int> selectedIdentifiers; // ascending
    };

    explicit PeoplePicker(QWidget *parent = nullptr);

    void setPeople(const QList<AddressBook::Person> &people);
    // The chosen people in list order; a person's own row stands for their first address.
    QList<Selection> selectedPeople() const;

private:
    QList<AddressBook::Person> people_;
};
