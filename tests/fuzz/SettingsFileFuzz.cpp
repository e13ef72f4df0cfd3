// The settings file as another process, a crash or a disk may leave it: read, then written back.
// Whatever it read, the store writes a file it reads back as it wrote it, and a value set then
// survives.

#include "FuzzSupport.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>

namespace {
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes what the store holds, with one more value of our own.
void writeBack(const QString &path) {
    UserDefaults defaults(path);
    defaults.setInteger(1234, QStringLiteral("fuzzMarker"));
    FUZZ_CHECK(defaults.synchronize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QDir folder(fuzzsupport::scratchFolder() + QStringLiteral("/settings"));
    folder.removeRecursively();
    FUZZ_CHECK(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QStringLiteral("defaults.plist"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) &&
                   file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    writeBack(path); // a damaged file is set aside, and what could be read is written
    const QByteArray first = contents(path);
    const qsizetype filesBefore = folder.entryList(QDir::Files).size();
    writeBack(path);
    FUZZ_CHECK(contents(path) == first);                             // read back as written
    FUZZ_CHECK(folder.entryList(QDir::Files).size() == filesBefore); // and not taken for damaged
    FUZZ_CHECK(UserDefaults(path).integerForKey(QStringLiteral("fuzzMarker")) == 1234);
    return 0;
}
