#pragma once

#include "media/Composition.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <mutex>

class DisplayLink;

// The base of views that render a composition on a display-link thread of their own. The first draw
// makes the drawing surface, the composition (createComposition), its first inputs
// (initCompositionValues) and starts the link. A subclass that has a new input asks for a render
// (requestRender, from any thread); at the next refresh the link updates the inputs
// (updateCompositionValues) under the renderer lock and renders when one changed. Nothing is rendered
// or painted while no input changes. The main thread only shows what was rendered last. The link runs
// while the view is shown.
class QuartzComposerView : public QWidget {
    Q_OBJECT
public:
    explicit QuartzComposerView(QWidget *parent = nullptr);
    ~QuartzComposerView() override;

    // Renders one frame (display-link thread, or the main thread on a draw).
    void renderAtTime(double ignored = 0);
    // Stops the link first, then drops the composition and the surface; the next draw makes them again
    // and sends every input anew.
    void clearGLContext();

    bool hasContext() const;
    bool isLinkRunning() const;
    // A copy of what was rendered last.
    QImage renderedImage();

protected:
    // Hooks. The composition to render; none in the base (nothing is rendered, no link runs).
    virtual std::unique_ptr<Composition> createComposition() { return nullptr; }
    // After the composition is made and before its first render (main thread, renderer lock held).
    virtual void initCompositionValues() {}
    // Before every render, renderer lock held; true when an input changed.
    virtual bool updateCompositionValues() { return false; }
    // The next refresh renders even when no input changed (after an input was set directly).
    void setNeedsRender();
    // From any thread: an input has changed, render at the next refresh.
    void requestRender();

    Composition *renderer() const { return renderer_.get(); }
    std::recursive_mutex &rendererLock() { return rendererLock_; }
    // Subclasses stop the link before their own members go.
    void stopDisplayLink();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Makes the surface, composition and link when there are none (main thread).
    void glContext();
    void startDisplayLink();
    QImage makeSurface() const;
    void frameDidChange();

    std::recursive_mutex rendererLock_;
    std::unique_ptr<Composition> renderer_;
    QImage context_;
    bool hasContext_ = false;
    bool needsRender_ = true;
    // Made with the view and kept until it goes, so any thread may ask it for a render.
    const std::unique_ptr<DisplayLink> displayLink_;
    double startTime_ = -1;
};
