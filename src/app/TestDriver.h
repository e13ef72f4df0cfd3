#pragma once

#include "app/TestDriverCommands.h"

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QLocalSocket;

// A control socket through which end-to-end tests drive the program by its own windows and actions. It
// exists only when the environment variable ORVO_TEST_DRIVER names a socket path; the socket is the
// user's alone (mode 0600) and a path that already exists is left alone. Requests and replies are JSON
// objects, one per line; each reply carries the request's "id", "ok", and the result or an "error".
class TestDriver : public QObject {
    Q_OBJECT
public:
    static constexpr char kVariable[] = "ORVO_TEST_DRIVER";
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

    // nullptr when the variable is not set, or the socket cannot be made.
    static std::unique_ptr<TestDriver> fromEnvironment();
    // Under the driver only, before any window is made: the look a member's desktop may give the program,
    // so that tests see the windows as such a member does. ORVO_TEST_PALETTE=dark or darker gives a dark
    // palette (darker: a tab's pane painted unlike its window), or a list of the roles' colours a scheme
    // of a desktop's theme tool holds ("#ff000000, #ff7f7f7f, ..."; disabled ones after ";"), each with
    // the Fusion style; ORVO_TEST_FONT_POINTS=n an application font of n points.
    static void applyAppearance();

    explicit TestDriver(QString path, QObject *parent = nullptr);
    ~TestDriver() override;
    bool listen();
    QString path() const { return path_; }

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QString path_;
    bool listening_ = false; // the socket is at path_
    QLocalServer server_;
    std::map<QLocalSocket *, QByteArray> input_;
    TestDriverCommands commands_;
};
