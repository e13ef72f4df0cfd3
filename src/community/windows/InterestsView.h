#pragma once

#include <QString>
#include <QTextBrowser>
#include <functional>

// A read-only view of an interests document. It follows no link itself: a click on an interest link hands
// the interest to the handler; every other link is ignored. No context menu, no drags.
class InterestsView : public QTextBrowser {
    Q_OBJECT
public:
    using InterestHandler = std::function<void(const QString &interest)>;

    explicit InterestsView(QWidget *parent = nullptr);
    void setInterestHandler(InterestHandler handler) { handler_ = std::move(handler); }
    // Loads a whole document (see interestlinks::document).
    void loadDocument(const QString &html);

private:
    void linkClicked(const QUrl &url);

    InterestHandler handler_;
};
