#pragma once

#include <QString>
#include <QTextEdit>

class LongWordWrapping;

// A text view whose link runs turn orange while pressed and open, through LinkHandler, when the
// mouse comes up on them; dragging off the run cancels. The hand cursor shows over links. A text of one
// long word, from another member, wraps anywhere and lays out quickly (LongWordWrapping).
class URLTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit URLTextView(QWidget *parent = nullptr);

    // QTextEdit's, and the wrapping follows the new document.
    void setDocument(QTextDocument *document);

    // The link value at a point of the viewport, and the character range of its run.
    QString linkAt(const QPoint &viewportPoint, int *runStart = nullptr, int *runEnd = nullptr) const;
    bool isTracking() const { return !trackedLink_.isEmpty(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool insideTrackedRun(const QPoint &viewportPoint) const;
    void colourRun(const QColor &color);

    LongWordWrapping *wrapping_ = nullptr;
    QString trackedLink_;
    int runStart_ = 0;
    int runEnd_ = 0;
    bool highlighted_ = false;
};
