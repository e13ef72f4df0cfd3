#pragma once

#include "protocols/AboutBox.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QMainWindow;
class EggImageView;

// The about box: a small window that fades in and out and shows the program's version and a summary of
// the machine (processor, system, memory, main display, camera, media libraries). A Control+Alt+Meta click
// on its picture opens the credits sheet. The window is made on first show and its lines are filled then,
// once a run; it lives until the controller goes. Main thread only.
class OrvoAboutWindowController : public QObject, public AboutBox {
    Q_OBJECT
public:
    struct Collaborators {
        std::function<void(QWidget *window)> installMenuBar;
        // The camera's name; empty without one.
        std::function<QString()> cameraName;
        // The media libraries' version; empty when they are missing.
        std::function<QString()> mediaVersion;
    };
    static constexpr int kFadeIntervalMs = 50;
    static constexpr double kFadeStep = 0.2;
    static inline const QString kFrameName = QStringLiteral("AboutWindow");

    // The program's camera and codec libraries.
    static Collaborators liveCollaborators(std::function<void(QWidget *)> installMenuBar);

    explicit OrvoAboutWindowController(Collaborators collaborators);
    ~OrvoAboutWindowController() override;

    // AboutBox: a hidden window fades in; a shown one (even one fading out) only comes to the front.
    void showWindow() override;
    QMainWindow *window(); // made on first use
    // The close box and the close command: the window fades out and then closes.
    void windowShouldClose();
    void dispose();

    double alpha() const { return alpha_; }
    bool isFading() const { return fadeTimer_.isActive(); }
    QDialog *eggPanel() const { return eggPanel_; }

    void fadeInTimer();
    void fadeOutTimer();
    void showEgg();
    void dismissEggPanel();

private:
    void load();
    void setupInfoFields();
    void setAlpha(double alpha);
    void startFade(void (OrvoAboutWindowController::*tick)());
    bool eventFilter(QObject *watched, QEvent *event) override;

    Collaborators c_;
    std::unique_ptr<QMainWindow> window_;
    QLabel *appVersionTextField_ = nullptr;
    QLabel *processorTextField_ = nullptr;
    QLabel *osTextField_ = nullptr;
    QLabel *memoryTextField_ = nullptr;
    QLabel *displayTextField_ = nullptr;
    QLabel *cameraTextField_ = nullptr;
    QLabel *mediaTextField_ = nullptr;
    EggImageView *eggClickArea_ = nullptr;
    QPointer<QDialog> eggPanel_;
    QTimer fadeTimer_;
    QMetaObject::Connection fadeTick_;
    double alpha_ = 1.0;
    bool closing_ = false;
};
