// The profile cache with 800 members, each with a profile text, a 20 KB large picture and a 5 KB small
// one: storing all of them and writing the three files, and reading the files at start-up. Each
// iteration also does the bare work on the same records, three plain QFile/QDataStream files written and
// read back without checksums, temporary files or renames, and reports the cache's time as a multiple
// of it (x_bare).
//
//   ninja -C build ProfileCacheBench && build/bench/ProfileCacheBench
//
// Goal: each x_bare at most 2.

#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {
namespace keys = profilekeys;
using Clock = std::chrono::steady_clock;

// As many members as the cache's kMaxRecords, so every run fills the cache to that bound and
// LoadAllMembers can look for the last id, kMembers.
constexpr int kMembers = ProfileCache::kMaxRecords;

// The generator is seeded, so a given seed yields the same bytes on every run. Large pictures use
// seeds 1 to 800 and small ones 100001 to 100800, so the two sets never share a seed.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Builds one map per id from 1 to kMembers. Each map holds every key the three parts take except
// addedToCache, which part() stamps as it writes.
QList<QVariantMap> members() {
    QList<QVariantMap> profiles;
    for (qint32 id = 1; id <= kMembers; ++id)
        profiles << QVariantMap{
            {keys::userID, id},
            {keys::enabled, true},
            {keys::displayName, QStringLiteral("Member number %1").arg(id)},
            {keys::location, QStringLiteral("Somewhere by the sea")},
            {keys::hyperlink, QStringLiteral("http://example.org/~member%1").arg(id)},
            {keys::profileComment, QString(300, QLatin1Char('c'))},
            {keys::interests, QStringList{"Sailing", "Tea", "Maps", "Kites"}},
            {keys::age, 30},
            {keys::gender, 1},
            {keys::overallRating, 120},
            {keys::positiveRating, 3},
            {keys::negativeRating, 1},
            {keys::ratingLevel, 4},
            {keys::dateUserCreated, QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC)},
            {keys::textCacheID, QStringLiteral("t%1.1").arg(id)},
            {keys::picCacheID, QStringLiteral("p%1.1").arg(id)},
            {keys::approved, true},
            {keys::reviewed, true},
            {keys::largeImage, randomBytes(20 * 1024, quint32(id))},
            {keys::smallImage, randomBytes(5 * 1024, quint32(id) + 100000)},
        };
    return profiles;
}

// The records as the cache keeps them, one list per file.
const QStringList kTextKeys = {
    keys::userID,        keys::addedToCache,   keys::enabled,        keys::displayName, keys::location,
    keys::hyperlink,     keys::profileComment, keys::interests,      keys::age,         keys::gender,
    keys::overallRating, keys::positiveRating, keys::negativeRating, keys::ratingLevel, keys::dateUserCreated,
    keys::textCacheID};
// The large and small lists differ only in their last key, the picture each file carries.
const QStringList kLargeKeys = {keys::userID,   keys::addedToCache, keys::enabled,   keys::picCacheID,
                                keys::approved, keys::reviewed,     keys::largeImage};
const QStringList kSmallKeys = {keys::userID,   keys::addedToCache, keys::enabled,   keys::picCacheID,
                                keys::approved, keys::reviewed,     keys::smallImage};
const QString kFiles[] = {QStringLiteral("text.bare"), QStringLiteral("large.bare"),
                          QStringLiteral("small.bare")};

// Copies only the part's keys. addedToCache gets the current UTC time. Any other key the profile
// lacks comes out as an empty QVariant, since QMap::value returns a default value for a missing
// key.
QVariantMap part(const QVariantMap &profile, const QStringList &partKeys) {
    QVariantMap record;
    for (const QString &key : partKeys)
        record.insert(key, key == keys::addedToCache ? QVariant(QDateTime::currentDateTimeUtc())
                                                     : profile.value(key));
    return record;
}

// Writes one file per part, each record a QVariantMap streamed one after another with no count
// ahead of them. A file that fails to open is skipped, so bareRead later finds fewer records.
void bareWrite(const QString &folder, const QList<QVariantMap> &profiles) {
    const QStringList *partKeys[] = {&kTextKeys, &kLargeKeys, &kSmallKeys};
    for (int p = 0; p < 3; ++p) {
        QFile file(folder + QLatin1Char('/') + kFiles[p]);
        if (!file.open(QIODevice::WriteOnly)) continue;
        QDataStream out(&file);
        for (const QVariantMap &profile : profiles)
            out << part(profile, *partKeys[p]);
    }
}

// Reads maps from each file until its end and counts them. With 800 members and all three files
// present, it returns 2400.
qsizetype bareRead(const QString &folder) {
    qsizetype records = 0;
    for (const QString &name : kFiles) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QDataStream in(&file);
        QList<QVariantMap> list;
        while (!in.atEnd()) {
            QVariantMap record;
            in >> record;
            list << record;
        }
        records += list.size();
    }
    return records;
}

// The cache schedules its writes on the event loop's timers, which need an application.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "ProfileCacheBench";
    static char *argv[] = {name, nullptr};
    // A function-local static is made on the first call only, so both benchmarks share one
    // application that lives until exit.
    static QCoreApplication app(argc, argv);
}

// QTemporaryDir replaces the XXXXXX with a unique tail, so each call's folder is new. It sits in
// the working directory rather than the system's temporary folder.
QString benchFolder() {
    return QDir::currentPath() + QStringLiteral("/profilecachebench-XXXXXX");
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// bare_ms is the mean bare time per iteration. x_bare is a ratio of the sums: for example, 3.0 s
// of cache over 1.5 s of bare gives 2. The items count is iterations times kMembers, so the rate
// is in members per second.
void report(benchmark::State &state, double cacheSeconds, double bareSeconds) {
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bareSeconds / n * 1000;
    state.counters["x_bare"] = cacheSeconds / bareSeconds;
    state.SetItemsProcessed(state.iterations() * kMembers);
}

void StoreAllMembers(benchmark::State &state) {
    ensureApplication();
    const QList<QVariantMap> profiles = members();
    double cacheSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        // Fresh empty folders each iteration. They are removed when the loop body ends, after both
        // clock readings, so removal is never timed.
        QTemporaryDir cacheFolder(benchFolder()), bareFolder(benchFolder());
        const auto start = Clock::now();
        {
            ProfileCache cache(cacheFolder.path());
            for (const QVariantMap &profile : profiles)
                cache.addProfile(profile, true, true, true);
            cache.synchronize();
        }
        const auto stored = Clock::now();
        bareWrite(bareFolder.path(), profiles);
        const auto bare = Clock::now();
        // With UseManualTime only the cache's span counts as the benchmark's time. The bare span
        // reaches only the counters.
        state.SetIterationTime(seconds(stored - start));
        cacheSeconds += seconds(stored - start);
        bareSeconds += seconds(bare - stored);
    }
    report(state, cacheSeconds, bareSeconds);
}

void LoadAllMembers(benchmark::State &state) {
    ensureApplication();
    const QList<QVariantMap> profiles = members();
    QTemporaryDir cacheFolder(benchFolder()), bareFolder(benchFolder());
    {
        ProfileCache cache(cacheFolder.path());
        for (const QVariantMap &profile : profiles)
            cache.addProfile(profile, true, true, true);
    }
    bareWrite(bareFolder.path(), profiles);
    double cacheSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        qsizetype found = 0;
        {
            const ProfileCache cache(cacheFolder.path());
            // Asking for the last id's small image checks that the load reached the final member.
            // found is 1 only when it did.
            found = cache.getSmallImageForUser(kMembers) ? 1 : 0;
        }
        const auto loaded = Clock::now();
        const qsizetype bareRecords = bareRead(bareFolder.path());
        const auto bare = Clock::now();
        // Both sides must have every record: the cache must find the member, and the bare read
        // must count 3 × 800 = 2400 records.
        if (found != 1 || bareRecords != 3 * kMembers)
            state.SkipWithError("the files did not hold every member");
        state.SetIterationTime(seconds(loaded - start));
        cacheSeconds += seconds(loaded - start);
        bareSeconds += seconds(bare - loaded);
    }
    report(state, cacheSeconds, bareSeconds);
}

} // namespace

// Each benchmark runs until at least 2 seconds of manual time have been gathered, and reports in
// milliseconds.
BENCHMARK(StoreAllMembers)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAllMembers)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
