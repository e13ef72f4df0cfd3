#include "media/SystemSoundController.h"

#include "platform/SystemSounds.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The program's own sounds, compiled in.
const QString kResourceFolder = QStringLiteral(":/sounds");

// A name is a file name, or a path below the folder (sound themes keep their sounds in sub-folders), never a
// way out of the folder.
bool isPlainName(const QString &name) {
    if (name.isEmpty()) return false;
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}
} // namespace

SystemSoundController *SystemSoundController::s_instance = nullptr;

SystemSoundController *SystemSoundController::sharedInstance() {
    return s_instance;
}

void SystemSoundController::dispose() {
    delete s_instance;
    s_instance = nullptr;
}

SystemSoundController::SystemSoundController(SystemSounds &sounds)
    : sounds_(sounds) {
    if (!s_instance) s_instance = this;
}

SystemSoundController::~SystemSoundController() {
    if (s_instance == this) s_instance = nullptr;
    for (const quint32 id : std::as_const(soundActionCache_))
        sounds_.remove(id);
}

QStringList SystemSoundController::soundFolders() {
    QStringList folders{kResourceFolder};
    // The member's data folder first, then the system's, as the desktop orders them.
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(QStringLiteral("sounds"));
    return folders;
}

const QStringList &SystemSoundController::soundTypes() {
    // The desktop's sound themes ship Ogg Vorbis (.oga, .ogg).
    static const QStringList types{QStringLiteral("aiff"), QStringLiteral("wav"), QStringLiteral("au"),
                                   QStringLiteral("oga"), QStringLiteral("ogg")};
    return types;
}

std::optional<QString> SystemSoundController::pathForSoundNamed(const QString &name) {
    if (!isPlainName(name)) return std::nullopt;
    for (const QString &folder : soundFolders()) {
        const QDir dir(folder);
        for (const QString &type : soundTypes())
            if (const QString path = dir.filePath(name + QLatin1Char('.') + type); QFileInfo(path).isFile())
                return path;
        if (const QString path = dir.filePath(name); QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

void SystemSoundController::playSoundNamed(const QString &name) {
    if (const std::optional<QString> path = pathForSoundNamed(name)) playSoundAtPath(*path);
}

void SystemSoundController::playSoundAtPath(const QString &path) {
    quint32 id = soundActionCache_.value(path);
    if (id == 0) {
        id = sounds_.soundIDForFile(path);
        if (id == 0) return;
        soundActionCache_.insert(path, id);
    }
    sounds_.play(id);
}
