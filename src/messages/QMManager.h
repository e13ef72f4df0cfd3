#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "messages/Database.h"
#include "messages/QMHeader.h"
#include "messages/QMRecordPool.h"
#include "messages/StoreRepair.h"

class MessageStoreContext;

// One message box of the logged-in member on disk (the inbox or the outbox): four store files
// (headers, text, images, audio) and, in memory, the list of header records. The list is used on
// the main thread only; each file is guarded by its own lock so the optimiser's thread can
// compact it.
class QMManager {
public:
    struct Sizes {
        quint64 before = 0;
        quint64 after = 0;
    };

    // Opens the box of this member; never fails as a whole (a file that cannot be opened is absent).
    // The context (the session, which outlives its boxes) gives the clock and the scrambling rule's
    // settings; without one, dates are the local clock and nothing is scrambled.
    QMManager(qint32 userID, const QString &name, const QString &boxName,
              const MessageStoreContext *context = nullptr);
    ~QMManager();
    QMManager(const QMManager &) = delete;
    QMManager &operator=(const QMManager &) = delete;

    // The member's folder and its message folder ("<data>/Orvo VideoChat/<name>[/Quick Messages]");
    // null for a login name that cannot be a folder name.
    static QString userFolder(const QString &loginName);
    static QString quickMessagesFolder(const QString &loginName);
    // A login name usable as one folder name: not empty, no "/", not "." or "..".
    static bool isUsableFolderName(const QString &loginName);
    // One store file of a box, repaired when broken (its repair is not reported); null when it cannot be
    // opened.
    static std::unique_ptr<Database> openQMDatabase(const QString &folder, const QString &box,
                                                    const QString &type);

    // Reads every header record of an open headers file (password set) onto the end of the list, as a
    // box reads its own when it opens; a record that cannot be read is skipped. False when the walk
    // skipped a record or met fewer than the file counts: the file is damaged and marked broken.
    static bool readRecords(Database &headers, QMRecordPool &pool, QList<QMRecord> &records);

    // The header records; the list itself.
    QList<QMRecord> &messages() { return messages_; }
    const QList<QMRecord> &messages() const { return messages_; }

    // Stores a new message: the record gets a fresh uuid (or the one given), its parts move to their
    // files, its flags and date are set, and with scrambling the store's rule sets its scrambleLevel.
    // The changed record is appended to messages() and handed back; null when the message could not be
    // stored (nothing is appended then and the message is left as it was).
    QMRecord addMessage(QVariantMap &message, bool scrambling, const QString &uuid = QString());
    // Writes the record under its uuid. The list holds this very record; a copy with the same uuid
    // has its contents written into the listed record, which stays the one object of the message.
    bool updateMessage(const QMRecord &message);
    // Removes the message from its files and from messages().
    bool deleteMessage(const QMHeader &message);
    bool deleteMessage(const QVariantMap &message) { return deleteMessage(QMHeader::fromMap(message)); }

    std::optional<QString> getTextForMessage(const QMHeader &message);
    std::optional<QByteArray> getImageForMessage(const QMHeader &message);
    std::optional<QByteArray> getAudioForMessage(const QMHeader &message);
    std::optional<QString> getTextForMessage(const QVariantMap &message) {
        return getTextForMessage(QMHeader::fromMap(message));
    }
    std::optional<QByteArray> getImageForMessage(const QVariantMap &message) {
        return getImageForMessage(QMHeader::fromMap(message));
    }
    std::optional<QByteArray> getAudioForMessage(const QVariantMap &message) {
        return getAudioForMessage(QMHeader::fromMap(message));
    }

    // Compacting a file holds its lock; close() stops a compaction under way at its next record.
    Sizes optimizeHeaders();
    Sizes optimizeText();
    Sizes optimizeImages();
    Sizes optimizeAudio();

    // Closes the four files for good, waiting for a compaction under way to stop: whoever still holds
    // the box after its session (the optimiser's run, a window) finds every file absent, and the next
    // session's box is the only one with these files open. From any thread.
    void close();
    bool isClosed() const { return closed_; }

    // Whether each file is open (a file that could not be opened stays absent for the session).
    bool hasHeadersFile() const { return headers_.db != nullptr; }
    bool hasTextFile() const { return text_.db != nullptr; }
    bool hasImagesFile() const { return images_.db != nullptr; }
    bool hasAudioFile() const { return audio_.db != nullptr; }

    // Whether the box holds a message under the uuid (in its headers file, whatever the list shows).
    bool holdsMessage(const QString &uuid);

    // The scrambleLevel the store gives a received message, or none.
    std::optional<int> scrambleLevelFor(const QVariantMap &message) const;

    // The files found damaged and replaced since the box was opened or last asked, oldest first; each is
    // handed out once. A repair made while the box is open also posts kMessageStoreRepairedNotification.
    QList<StoreRepair> takeRepairs();

private:
    struct Store {
        std::unique_ptr<Database> db;
        std::mutex lock;
        QString path;
        QString type;
        // For a repair: the passwords its values may be enciphered under (none: not enciphered), and
        // whether a deciphered value is one of this file's (by default, whether it is an archive).
        QList<std::optional<QString>> passwords;
        Database::ValueCheck isValue;
    };
    static QString storePath(const QString &folder, const QString &box, const QString &type);
    // Opens one store file, repairing it when it is broken (the repair is told in repaired); null when
    // it cannot be opened.
    static std::unique_ptr<Database> openStoreFile(const Store &store, std::optional<StoreRepair> &repaired);
    // A name to set the damaged file at path aside under that no file holds yet; empty when none is found.
    static QString freeAsidePath(const QString &path);
    // Sets the damaged file aside and opens what could be read of it in its place, or a new file.
    static std::unique_ptr<Database> repairStoreFile(const Store &store,
                                                     std::optional<StoreRepair> &repaired);
    // As openStoreFile, keeping the repair among the box's.
    std::unique_ptr<Database> open(const Store &store);
    void keepRepair(std::optional<StoreRepair> repaired);
    // With the store's lock held: repairs a file found broken and opens it again; false when the
    // file is not in that state or cannot be opened after.
    bool recover(Store &store);
    // With the store's lock held: opens the file again when it went missing or was never opened.
    bool reopenIfMissing(Store &store);
    // Runs the operation under the store's lock, and once more after a repair when it failed because
    // the file holds a broken record.
    template <typename Operation> bool withStore(Store &store, Operation operation);
    QVariant fetch(Store &store, const QString &uuid);
    void openHeaders(qint32 userID, const QString &name);
    bool loadMessages();
    Sizes optimize(Store &store);

    const MessageStoreContext *context_ = nullptr;
    std::atomic<bool> closed_{false};
    QString boxName_;
    QList<StoreRepair> repairs_;
    bool opened_ = false; // repairs from here on are announced as they happen
    QMRecordPool pool_;
    QList<QMRecord> messages_;
    Store headers_;
    Store text_;
    Store images_;
    Store audio_;
};
