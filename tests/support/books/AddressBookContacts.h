#pragma once

#include <QString>
#include <QStringList>

// Fills the member's own (built-in) address book of the session bus this process uses, as another
// program would: through the address-book client library, with the calls that wait.
namespace addressbookcontacts {
// Adds one contact per vCard; false, with the reason in error, when the book refused.
bool add(const QStringList &vcards, QString *error = nullptr);
// A vCard of a person with these addresses (a contact list when isList).
QString vcard(const QString &fullName, const QStringList &addresses, bool isList = false);
} // namespace addressbookcontacts
