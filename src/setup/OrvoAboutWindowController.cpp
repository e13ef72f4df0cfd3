/*
 * Runs the About window, built lazily and filled once from SystemInfo, the primary screen and two
 * hooks that name the camera and the media libraries. Showing a hidden window centres it and fades
 * it in with a QTimer that steps the window's opacity. An event filter turns every close into a
 * fade-out and lets the real close through only at zero opacity. A notification opens a credits
 * panel, one at a time, over the window.
 */
#include "setup/OrvoAboutWindowController.h"

#include "media/VideoDigitizer.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemInfo.h"
#include "platform/video/CodecLibraries.h"
#include "platform/windows/WindowActivation.h"
#include "setup/AboutInfoText.h"
#include "setup/EggImageView.h"
#include "ui/ApplicationIcon.h"
#include "ui/FrameAutosave.h"
#include "ui/PlainLabel.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The credits shown in the panel opened by showEgg.
QString creditsText() {
    return QObject::tr(
        "Orvo VideoChat for Linux\n\n"
        "Made by the Orvo VideoChat developers, with Qt, FFmpeg, QDBM, libgsm, PulseAudio, Avahi, libcurl,\n"
        "GMime and the other free libraries it is built on.\n\n"
        "Thank you to everyone who writes, tests and translates them,\n"
        "and to every member who says hello on camera.");
}

// Adds one form row: a caption and a mouse-selectable value label, named so it can be found by
// object name.
PlainLabel *addLine(QFormLayout *form, const QString &caption, const char *name) {
    auto *field = new PlainLabel;
    field->setObjectName(QLatin1String(name));
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(new PlainLabel(caption), field);
    return field;
}

} // namespace

OrvoAboutWindowController::Collaborators
OrvoAboutWindowController::liveCollaborators(std::function<void(QWidget *)> installMenuBar) {
    // Each hook returns an empty string when its source is missing, and setupInfoFields shows
    // empty as "n/a".
    return {
        std::move(installMenuBar),
        [] {
            const VideoDigitizer *digitizer = VideoDigitizer::sharedDigitizer();
            return digitizer ? digitizer->componentName() : QString();
        },
        [] {
            // With the libraries loaded, the text is "FFmpeg " followed by the version they
            // report.
            const CodecLibraries *libraries = CodecLibraries::load();
            return libraries
                       ? QStringLiteral("FFmpeg %1").arg(QString::fromUtf8(libraries->av_version_info()))
                       : QString();
        },
    };
}

OrvoAboutWindowController::OrvoAboutWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)) {
    // Both hooks are called unchecked in setupInfoFields, so they are required here.
    if (!c_.cameraName || !c_.mediaVersion)
        qFatal("OrvoAboutWindowController needs the camera and the media libraries");
    // The interval is set once; startFade chooses which tick slot the timer drives.
    fadeTimer_.setInterval(kFadeIntervalMs);
}

OrvoAboutWindowController::~OrvoAboutWindowController() {
    dispose();
}

void OrvoAboutWindowController::dispose() {
    // The timer is stopped first, so no tick reaches a window being destroyed. The observer is
    // removed because its lambda captured this.
    fadeTimer_.stop();
    NotificationCenter::defaultCenter().removeObserver(this);
    delete eggPanel_.data();
    window_.reset();
}

QMainWindow *OrvoAboutWindowController::window() {
    if (!window_) load();
    return window_.get();
}

// Builds the widgets, then installs the event filter that drives the fade on close, then
// subscribes to the credits notification. The info fields are filled once and are not refreshed
// later.
void OrvoAboutWindowController::load() {
    window_ = std::make_unique<QMainWindow>();
    window_->setObjectName(QStringLiteral("AboutWindow"));
    window_->setWindowTitle(tr("About Orvo VideoChat"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    eggClickArea_ = new EggImageView;
    eggClickArea_->setObjectName(QStringLiteral("eggClickArea"));
    eggClickArea_->setPixmap(applicationicon::icon().pixmap(64, 64));
    eggClickArea_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(eggClickArea_);
    auto *title = new PlainLabel(QApplication::applicationName());
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // The title is bold and 1.4 times the default point size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto *form = new QFormLayout;
    appVersionTextField_ = addLine(form, tr("Version:"), "appVersionTextField");
    processorTextField_ = addLine(form, tr("Processor:"), "processorTextField");
    osTextField_ = addLine(form, tr("System:"), "osTextField");
    memoryTextField_ = addLine(form, tr("Memory:"), "memoryTextField");
    displayTextField_ = addLine(form, tr("Display:"), "displayTextField");
    cameraTextField_ = addLine(form, tr("Camera:"), "cameraTextField");
    mediaTextField_ = addLine(form, tr("Media:"), "mediaTextField");
    layout->addLayout(form);
    content->setMinimumWidth(440);
    window_->setCentralWidget(content);
    if (c_.installMenuBar) c_.installMenuBar(window_.get());
    window_->installEventFilter(this);
    frameautosave::setFrameAutosaveName(window_.get(), kFrameName);
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kShowEasterEggNotification),
                                                    nullptr, [this](const Notification &) { showEgg(); });
    setupInfoFields();
    window_->setMouseTracking(true);
}

void OrvoAboutWindowController::setupInfoFields() {
    appVersionTextField_->setText(AboutInfoText::versionLine(QApplication::applicationVersion()));
    // Rounded to whole hertz, with 0 when the speed is unknown or not positive; for example, 2.4e9
    // becomes 2400000000.
    const double hertz = SystemInfo::processorSpeedHz();
    processorTextField_->setText(
        AboutInfoText::processorLine(SystemInfo::processorCount(), SystemInfo::processorName(),
                                     hertz > 0 ? static_cast<quint64>(std::llround(hertz)) : 0));
    osTextField_->setText(AboutInfoText::systemLine(
        SystemInfo::operatingSystemName(), SystemInfo::operatingSystemVersion(), QSysInfo::kernelVersion()));
    memoryTextField_->setText(AboutInfoText::memoryLine(SystemInfo::physicalMemoryBytes()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the empty rect gives 0 by 0 and a depth of 0.
    const QRect frame = screen ? screen->geometry() : QRect();
    displayTextField_->setText(
        AboutInfoText::displayLine(frame.width(), frame.height(), screen ? screen->depth() : 0));
    const QString camera = c_.cameraName();
    cameraTextField_->setText(camera.isEmpty() ? tr("n/a") : camera);
    const QString media = c_.mediaVersion();
    mediaTextField_->setText(media.isEmpty() ? tr("n/a") : media);
}

void OrvoAboutWindowController::showWindow() {
    QMainWindow *shown = window();
    // Only a hidden window is centred and faded in from 0; a visible one is just brought forward.
    if (!shown->isVisible()) {
        WindowPlacement::centreWhenShown(shown);
        setAlpha(0);
        startFade(&OrvoAboutWindowController::fadeInTimer);
    }
    windowactivation::bringForward(shown);
}

void OrvoAboutWindowController::windowShouldClose() {
    startFade(&OrvoAboutWindowController::fadeOutTimer);
}

// Stops the timer and drops the previous tick connection before connecting the new one, so a
// fade-in and a fade-out never run together. A close during a fade-in turns back from the current
// alpha.
void OrvoAboutWindowController::startFade(void (OrvoAboutWindowController::*tick)()) {
    fadeTimer_.stop();
    disconnect(fadeTick_);
    fadeTick_ = connect(&fadeTimer_, &QTimer::timeout, this, tick);
    fadeTimer_.start();
}

void OrvoAboutWindowController::setAlpha(double alpha) {
    alpha_ = alpha;
    // alpha_ is kept even before a window exists, so the fades work from it rather than from the
    // window.
    if (window_) window_->setWindowOpacity(alpha);
}

void OrvoAboutWindowController::fadeInTimer() {
    // Each tick adds kFadeStep, capped at 1. The small epsilon ends the fade even when repeated
    // additions fall just short of 1.0.
    if (alpha_ < 1.0 - 1e-9) {
        setAlpha(std::min(1.0, alpha_ + kFadeStep));
        return;
    }
    fadeTimer_.stop();
}

void OrvoAboutWindowController::fadeOutTimer() {
    if (alpha_ > 1e-9) {
        setAlpha(std::max(0.0, alpha_ - kFadeStep));
        return;
    }
    fadeTimer_.stop();
    // closing_ lets this close pass the event filter. Alpha is then set back to 1, so the
    // controller's state is fully opaque again once the window is hidden.
    closing_ = true;
    if (eggPanel_) dismissEggPanel();
    window_->close();
    closing_ = false;
    setAlpha(1.0);
}

bool OrvoAboutWindowController::eventFilter(QObject *watched, QEvent *event) {
    // Only the window's own close events are caught, and only outside the final close. The event
    // is ignored and returning true stops it, so the fade-out runs instead.
    if (watched == window_.get() && event->type() == QEvent::Close && !closing_) {
        event->ignore();
        windowShouldClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void OrvoAboutWindowController::showEgg() {
    // Ignored before the window exists or while a panel is already up.
    if (!window_ || eggPanel_) return;
    auto *panel = new QDialog(window_.get());
    panel->setObjectName(QStringLiteral("eggPanel"));
    panel->setWindowTitle(tr("Credits"));
    panel->setWindowModality(Qt::WindowModal);
    // The panel deletes itself once finished, whether by OK or by Escape.
    connect(panel, &QDialog::finished, panel, &QObject::deleteLater);
    auto *layout = new QVBoxLayout(panel);
    auto *picture = new PlainLabel;
    picture->setObjectName(QStringLiteral("eggImageView"));
    picture->setPixmap(applicationicon::icon().pixmap(128, 128));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    auto *text = new PlainLabel(creditsText());
    text->setObjectName(QStringLiteral("eggText"));
    QFont font = text->font();
    font.setPointSize(13);
    font.setItalic(true);
    text->setFont(font);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("dismissEggPanel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &OrvoAboutWindowController::dismissEggPanel);
    layout->addWidget(buttons);
    eggPanel_ = panel;
    panel->show();
}

void OrvoAboutWindowController::dismissEggPanel() {
    // done(1) finishes the panel, which deletes it through the finished connection made in
    // showEgg.
    if (QDialog *panel = eggPanel_.data()) panel->done(1);
}
