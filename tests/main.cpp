#include "platform/UserDefaults.h"
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Tests run on a real event loop; widgets need an application object even offscreen.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each test program gets its own defaults, stores and caches: test programs run side by side.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/orvo-test-XXXXXX"));
    if (home.isValid()) {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = home.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
        // Qt's test mode keeps its folders under the home folder whatever XDG says, so that is ours too.
        const QString homeFolder = home.filePath(QStringLiteral("HOME"));
        QDir().mkpath(homeFolder);
        qputenv("HOME", QFile::encodeName(homeFolder));
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The shared defaults would write themselves out after main, into the folder just removed, and so
    // recreate it: write them while it is still there, and drop what cannot be written.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (!defaults.synchronize()) defaults.reload();
    return result;
}
