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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
