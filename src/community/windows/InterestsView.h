#pragma once

#include <QString>
#include <QTextBrowser>
#include <functional>

// A read-only view of an interests document. It follows no link itself: a click on an interest link hands
// the interest to the handler; every other link is ignored. No context menu, no drags. Its background is
// what its parents paint, and its links are in the palette's link colour, made readable on that
// background.
class InterestsView : public QTextBrowser {
    Q_OBJECT
public:
    using InterestHandler = std::function<void(const QString &interest)>;

    explicit InterestsView(QWidget *parent = nullptr);
    void setInterestHandler(InterestHandler handler) { handler_ = std::move(handler); }
    // Loads a whole document (see interestlinks::document).
    void loadDocument(const QString &html);

protected:
    void changeEvent(QEvent *event) override;

private:
    void linkClicked(const QUrl &url);
    // Lays the document out with its links in the link colour of the view's palette.
    void showDocument();

    InterestHandler handler_;
    QString html_;
    QColor shownLinkColor_;
};
