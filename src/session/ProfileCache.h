#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <array>
#include <functional>
#include <optional>

// What the service has told about members, for the whole process and across launches: the texts of
// their profiles, their large pictures and their small pictures, each in a list of at most 800 records
// (oldest first) kept in a file of its own in the cache folder. The profile reply is the one writer;
// every window that shows a member reads here first and asks the service for what is missing or old.
// Main thread only.
//
// A store changes the list at once and writes its file shortly after, so that a burst of replies (a
// gallery filling up) costs one write; what is pending is written when the process quits. Each list
// keeps its records within the bytes a file may hold, dropping its oldest records first, so what is
// written is always read back. A record whose date lies ahead of the clock (stored while the clock ran
// ahead) counts as too old.
class ProfileCache : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kMaxRecords = 800;
    static constexpr qint64 kProfileLifetimeSeconds = 1800;
    static constexpr qint64 kImageLifetimeSeconds = 86400;
    static constexpr int kWriteDelayMs = 1000;

    // The program's cache: the first one made that still lives (the program's owner makes it before
    // anything reads it). Where none lives (a window's test), one made on first use in the user's cache
    // folder, which lasts until the process ends.
    static ProfileCache *sharedInstance();

    // The folder "Orvo" in the user's cache folder, and the three files in it.
    static QString getProfileCacheDirectory();
    static QString getProfileCachePath();
    static QString getLargeProfileCachePath();
    static QString getSmallProfileCachePath();
    // Makes the cache folder, readable by the owner only, when it is missing; false when it cannot.
    static bool initializeCacheDirectory();

    // A cache over the three files in folder. When a record is first asked for or stored, the folder is made
    // if missing, what killed writes left is removed and the files are read, so that a cache made at
    // start-up costs nothing until a window needs it. The first one made is the shared one while it lives.
    explicit ProfileCache(const QString &folder = getProfileCacheDirectory(), Clock clock = {},
                          QObject *parent = nullptr);
    ~ProfileCache() override; // writes what is pending

    // The profile text record, or nothing when there is none or it is older than 1800 s. cacheID gets the
    // record's "textCacheID" whenever a record exists, also one too old to answer; else a null text.
    std::optional<QVariantMap> getProfileForUser(qint32 userID, QString *cacheID = nullptr) const;
    // The picture records, the same way, with a lifetime of 86400 s and the record's "picCacheID".
    std::optional<QVariantMap> getLargeImageForUser(qint32 userID, QString *cacheID = nullptr) const;
    std::optional<QVariantMap> getSmallImageForUser(qint32 userID, QString *cacheID = nullptr) const;
    // True for no record, a record without "addedToCache", or one stored more than 1800 s ago.
    bool isExpired(const std::optional<QVariantMap> &record) const;

    // Stores the parts asked for of a member profile record, in the order text, large picture, small
    // picture. A member's record keeps its place in its list; keys the profile lacks keep their values.
    void addProfile(const QVariantMap &profile, bool largePic, bool smallPic, bool textData);

    // Writes every list changed since its file was last written, now.
    void synchronize();

    const QString &folder() const { return folder_; }

private:
    enum Part { Text, Large, Small };
    struct List {
        QString fileName;
        QStringList keys; // besides "userID" and "addedToCache"
        QString cacheIDKey;
        qint64 lifetimeSeconds = 0;
        QList<qint32> userIDs; // beside the records, for quick finding
        QList<QVariantMap> records;
        QList<qint64> sizes; // of each record in the file
        qint64 bytes = 0;    // their sum
        bool changed = false;
    };

    static const QString &fileNameOf(Part part);
    // The part's list, once every list has been read from its file.
    List &list(Part part) const;
    void load(List &list) const;
    void store(List &list, const QVariantMap &profile);
    static void append(List &list, QVariantMap record);
    static void removeAt(List &list, qsizetype index);
    // Drops the oldest records until the list fits in what its file may hold.
    static void keepWithinBound(List &list);
    std::optional<QVariantMap> get(const List &list, qint32 userID, QString *cacheID) const;
    qint64 ageInSeconds(const QVariantMap &record) const;
    QString pathOf(const List &list) const;

    QString folder_;
    Clock clock_;
    mutable std::array<List, 3> lists_;
    mutable bool loaded_ = false;
    QTimer writeTimer_;
    static ProfileCache *s_instance;
    static ProfileCache *s_madeOnFirstUse;
};
