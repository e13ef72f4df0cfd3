#pragma once

#include <QString>
#include <QVariantMap>

// The preferences an earlier version of the program left in the user's config folder: a property list,
// XML or binary, named after that version's domain. Absent on most machines; a file that cannot be read
// is taken as absent. One key can be written back, in the file's own format.
class PreviousVersionPreferences {
public:
    static inline const QString kDomain = QStringLiteral("org.orvo.videochat5");

    // The file in the user's config folder.
    static QString defaultPath();
    explicit PreviousVersionPreferences(QString path);

    bool exists() const { return !values_.isEmpty(); }
    const QVariantMap &values() const { return values_; }
    QVariant value(const QString &key) const { return values_.value(key); }
    // Sets a boolean key and writes the file at once; false when it cannot be written.
    bool setBool(bool value, const QString &key);

private:
    QString path_;
    QVariantMap values_;
    bool binary_ = false;
};
