#pragma once

#include "OwnHomeFolders.h"

#include <QByteArray>
#include <QCoreApplication>
#include <type_traits>

// Makes the benchmark's application object the first time it is asked for, with settings and data
// folders of its own (useOwnHomeFolders); one that draws runs offscreen unless a platform was named.
template <typename Application = QCoreApplication> void ensureBenchApplication(const char *name) {
    if (QCoreApplication::instance()) return;
    if constexpr (!std::is_same_v<Application, QCoreApplication>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    useOwnHomeFolders();
    static int argc = 1;
    static QByteArray programName(name);
    static char *argv[] = {programName.data(), nullptr};
    new Application(argc, argv);
}
