#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QObject;

// The user defaults database: a registration domain under the stored values, kept as an XML
// property list so numbers, dates, data, lists and records keep their types across restarts.
class UserDefaults {
public:
    static UserDefaults &standardUserDefaults();
    // A store on a file of its own (tests use a temporary folder).
    explicit UserDefaults(QString filePath);
    ~UserDefaults(); // writes pending changes

    QString filePath() const { return filePath_; }

    // Registered values answer only where nothing is stored; they are never written to the file.
    void registerDefaults(const QVariantMap &defaults);

    QVariant objectForKey(const QString &key) const;
    bool hasStoredValue(const QString &key) const;
    QString stringForKey(const QString &key) const;
    int integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QDateTime dateForKey(const QString &key) const;

    void setObject(const QVariant &value, const QString &key); // an invalid value removes the key
    void setString(const QString &value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void setDouble(double value, const QString &key) { setObject(value, key); }
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void removeObject(const QString &key);

    // Writes pending changes to disk now. Changes are also written by themselves: those made in one turn of
    // the event loop together, at its end (at once where no event loop runs). Values the file cannot hold
    // (other types, integers beyond signed 64 bits, dates outside 1933-12-13 to 2069-01-19) are refused and
    // logged; dates keep whole seconds.
    bool synchronize();
    // Re-reads the file (another process or a test may have written it); pending changes are dropped.
    void reload();
    // Removes what writes of the file left behind when the program was killed in the middle of one. Only
    // for the one process that writes the file: the program calls it once it knows it is the only copy.
    void removeLeftoverWrites();

private:
    void changed();
    bool writeFile();

    QString filePath_;
    QVariantMap stored_;
    QVariantMap registered_;
    bool writable_ = true; // false when the file on disk could not be read or moved aside
    bool dirty_ = false;
    bool flushScheduled_ = false;
    std::unique_ptr<QObject> flushContext_; // drops a scheduled write when this store goes away
};
