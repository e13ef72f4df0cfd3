/*
 * Fills the test display's clipboard through a helper ClipboardOwner process that runs on that
 * display. fill starts the helper with the text and waits for it to report, and release ends it.
 * The destructor and every new fill release first, so one object runs at most one owner at a time.
 */
#include "support/DisplayClipboard.h"

#include "support/EventWait.h"
#include "support/WindowManagerDisplay.h"

#include <QProcessEnvironment>

DisplayClipboard::DisplayClipboard(const WindowManagerDisplay &display)
    : display_(display) {}

DisplayClipboard::~DisplayClipboard() {
    release();
}

void DisplayClipboard::release() {
    if (!owner_) return;
    // If the helper does not exit within the wait after its stdin closes, it is killed.
    owner_->closeWriteChannel(); // its sign to go
    if (!owner_->waitForFinished(kEventWaitMs)) {
        owner_->kill();
        owner_->waitForFinished(kEventWaitMs);
    }
    owner_.reset();
}

testing::AssertionResult DisplayClipboard::fill(const QString &text) {
    release();
    owner_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_.display());
    owner_->setProcessEnvironment(environment);
    owner_->start(QStringLiteral(ORVO_BINARY_DIR "/tests/ClipboardOwner"),
                  {QString::fromLatin1(text.toUtf8().toHex())});
    QByteArray said;
    // Output may arrive in pieces, so it builds up in said until "owner" appears. The loop ends
    // when no output comes within the wait.
    while (owner_->waitForReadyRead(kEventWaitMs))
        if ((said += owner_->readAllStandardOutput()).contains("owner")) return testing::AssertionSuccess();
    // Stderr is read before release discards the process.
    const QString error = QString::fromLocal8Bit(owner_->readAllStandardError()).trimmed();
    release();
    return testing::AssertionFailure() << "the clipboard was not taken: " << error.toStdString();
}
