#pragma once

#include "setup/PreferencePane.h"

#include <memory>

class LocalVideoGLView;
class VideoDigitizer;
namespace Ui {
class VideoPrefsPanel;
}

// The Video pane: the camera's live picture and name, the camera's own settings dialog, and turning
// capture off from the next launch. Global settings, in every login state.
class VideoPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        VideoDigitizer *camera = nullptr; // none: capture is off or no camera could be opened
    };
    static inline const QString kVideoCaptureEnabledKey = QStringLiteral("videoCaptureEnabled");
    // What the self view says without a camera, by whether capture is on.
    static QString noCameraMessage(bool captureEnabled);
    static QString noCameraSourceName(bool captureEnabled);

    explicit VideoPrefsPanel(Collaborators collaborators);
    ~VideoPrefsPanel() override;

    LocalVideoGLView *selfView() const { return selfView_; }
    void configure();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    void save(bool live) override;

private:
    Collaborators c_;
    std::unique_ptr<Ui::VideoPrefsPanel> ui_;
    LocalVideoGLView *selfView_ = nullptr; // in the pane's view
};
