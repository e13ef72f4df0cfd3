#pragma once

class QImage;

// What a composition view renders: a picture drawn from its inputs, on the view's render thread.
class Composition {
public:
    virtual ~Composition() = default;
    // Fills the whole target; time counts seconds since the view's first render.
    virtual void render(QImage &target, double time) = 0;
};
