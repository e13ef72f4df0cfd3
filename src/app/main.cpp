#include <QApplication>
#include <QTimer>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvo VideoChat"));
    QApplication::setApplicationVersion(QStringLiteral(ORVO_VERSION));
    if (qEnvironmentVariableIsSet("ORVO_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
