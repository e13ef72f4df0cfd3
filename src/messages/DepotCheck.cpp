#include "messages/DepotCheck.h"

#include <QFile>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file's layout: a header, the bucket array (the offset of each bucket's tree root, 0 for none), then
// the records one after another up to the end of the file, each a header of seven ints followed by its
// key, its value and padding. QDBM writes its numbers in the machine's byte order and says which in its
// magic.
constexpr qint64 kHeaderSize = 48;
constexpr qint64 kFileSizeOffset = 24;
constexpr qint64 kBucketCountOffset = 32;
constexpr qint64 kRecordCountOffset = 40;
constexpr qint64 kRecordHeaderSize = 7 * qint64(sizeof(qint32));
enum RecordField { Flags, Hash, KeySize, ValueSize, PaddingSize, Left, Right };
constexpr qint32 kRecordDeleted = 1;

QByteArrayView magic() {
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QByteArrayView("[depot]\n\f")
                                                         : QByteArrayView("[DEPOT]\n\f");
}

class Layout {
public:
    explicit Layout(QByteArrayView bytes)
        : bytes_(bytes) {}

    DepotCheck::Result check() {
        const qint64 size = bytes_.size();
        if (size < kHeaderSize) return damaged(QStringLiteral("it is shorter than its header"));
        if (size > std::numeric_limits<qint32>::max()) return damaged(QStringLiteral("it is too large"));
        if (!bytes_.startsWith(magic())) return damaged(QStringLiteral("it has no store header"));
        if (intAt(kFileSizeOffset) != size)
            return damaged(QStringLiteral("its header gives %1 bytes, the file holds %2")
                               .arg(intAt(kFileSizeOffset))
                               .arg(size));
        const qint64 buckets = intAt(kBucketCountOffset);
        if (buckets < 1 || kHeaderSize + buckets * 4 > size)
            return damaged(QStringLiteral("its bucket count %1 does not fit the file").arg(buckets));
        if (const QString fault = readRecords(kHeaderSize + buckets * 4); !fault.isEmpty())
            return damaged(fault);
        if (live_ != intAt(kRecordCountOffset))
            return damaged(QStringLiteral("its header counts %1 records, %2 lie in it")
                               .arg(intAt(kRecordCountOffset))
                               .arg(live_));
        if (const QString fault = walkTrees(buckets); !fault.isEmpty()) return damaged(fault);
        return {DepotCheck::State::Sound, int(live_), QString()};
    }

private:
    qint32 intAt(qint64 offset) const {
        qint32 value = 0;
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }
    qint32 field(qint64 record, RecordField field) const { return intAt(record + field * 4); }

    static DepotCheck::Result damaged(const QString &fault) { return {DepotCheck::State::Damaged, 0, fault}; }

    // Every record in file order: each lies whole within the file and the next begins where it ends, as
    // QDBM's walk goes.
    QString readRecords(qint64 at) {
        const qint64 size = bytes_.size();
        while (at < size) {
            if (at + kRecordHeaderSize > size)
                return QStringLiteral("the record at %1 runs past the end").arg(at);
            for (const RecordField f : {KeySize, ValueSize, PaddingSize, Left, Right})
                if (field(at, f) < 0) return QStringLiteral("the record at %1 holds a negative size").arg(at);
            const qint64 end = at + kRecordHeaderSize + qint64(field(at, KeySize)) + field(at, ValueSize) +
                               field(at, PaddingSize);
            if (end > size) return QStringLiteral("the record at %1 runs past the end").arg(at);
            starts_.push_back(qint32(at));
            if (!(field(at, Flags) & kRecordDeleted)) ++live_;
            at = end;
        }
        return QString();
    }

    // Every bucket's tree: each link leads to a record, and no record is reached twice (a link back up a
    // tree, or into another bucket's, is what sends a lookup round for good).
    QString walkTrees(qint64 buckets) {
        std::vector<bool> reached(starts_.size(), false);
        std::vector<qint32> pending;
        for (qint64 bucket = 0; bucket < buckets; ++bucket) {
            if (const qint32 root = intAt(kHeaderSize + bucket * 4)) pending.push_back(root);
            while (!pending.empty()) {
                const qint32 at = pending.back();
                pending.pop_back();
                const auto found = std::lower_bound(starts_.begin(), starts_.end(), at);
                if (found == starts_.end() || *found != at)
                    return QStringLiteral("a link of bucket %1 leads to %2, where no record begins")
                        .arg(bucket)
                        .arg(at);
                const size_t index = size_t(found - starts_.begin());
                if (reached[index])
                    return QStringLiteral("the record at %1 is reached twice from bucket %2")
                        .arg(at)
                        .arg(bucket);
                reached[index] = true;
                for (const RecordField child : {Left, Right})
                    if (const qint32 next = field(at, child)) pending.push_back(next);
            }
        }
        return QString();
    }

    QByteArrayView bytes_;
    std::vector<qint32> starts_; // in file order, so ascending
    qint64 live_ = 0;
};

} // namespace

DepotCheck::Result DepotCheck::check(QByteArrayView bytes) {
    if (bytes.isEmpty()) return {};
    return Layout(bytes).check();
}

DepotCheck::Result DepotCheck::check(int descriptor) {
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return {State::Unreadable, 0, QString()};
    const qint64 size = info.st_size;
    if (size == 0) return {};
    void *mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED) return {State::Unreadable, 0, QString()};
    const Result result = check(QByteArrayView(static_cast<const char *>(mapped), size));
    ::munmap(mapped, size_t(size));
    return result;
}

DepotCheck::Result DepotCheck::check(const QString &path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return errno == ENOENT ? Result{} : Result{State::Unreadable, 0, QString()};
    const Result result = check(descriptor);
    ::close(descriptor);
    return result;
}
