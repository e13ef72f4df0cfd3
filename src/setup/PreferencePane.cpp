/*
 * Gives each preference pane a view built once, an icon found by class name, help opening, and a
 * live flag fixed when the pane is filled. setupPreferenceData builds the view, then decides live
 * and fills the controls; validation and saving both use that flag.
 */
#include "setup/PreferencePane.h"

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "ui/PlainMessageBox.h"

#include <QFile>
#include <QWidget>

PreferencePane::PreferencePane(Identity identity, PaneServices services)
    : identity_(std::move(identity))
    , services_(std::move(services)) {}

PreferencePane::~PreferencePane() = default;

QWidget *PreferencePane::paneView() {
    // loadView runs once per pane; later calls return the same view.
    if (!view_) {
        view_ = std::make_unique<QWidget>();
        view_->setObjectName(identity_.className);
        loadView(*view_);
    }
    return view_.get();
}

QIcon PreferencePane::paneIcon() const {
    const QString path = QStringLiteral(":/images/%1.png").arg(identity_.className);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

void PreferencePane::showHelp() {
    if (services_.showWebPage) services_.showWebPage(identity_.helpPageKey);
}

void PreferencePane::setupPreferenceData() {
    // The controls must exist before setup fills them.
    paneView();
    // Live needs a running session with a user name, and stays fixed until the next fill.
    live_ = session().loginState() == LoginSession::Running && !session().userName().isEmpty();
    setup(live_);
}

bool PreferencePane::validatePreferenceData() {
    // A non-live pane passes without validate unless it edits global settings.
    return (!live_ && !validatesOutsideASession()) || validate();
}

void PreferencePane::savePreferenceData() {
    save(live_);
}

QString PreferencePane::userKey(const QString &format) const {
    return session().userDefaultsKey(format);
}

bool PreferencePane::refuse(const QString &title, const QString &message) const {
    // Before the view is made the alert has no parent window.
    QWidget *over = view_ ? view_->window() : nullptr;
    auto *sheet = new PlainMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, over);
    sheet->setObjectName(QStringLiteral("preferencesAlert"));
    sheet->setDetails(message);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return false;
}
