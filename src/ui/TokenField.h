#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// A field of short texts (interests) typed one after the other, separated by commas or line breaks; the
// text wraps. Blanks around each are dropped, and so are empty ones.
class TokenField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TokenField(QWidget *parent = nullptr);

    QStringList tokens() const;
    void setTokens(const QStringList &tokens);
};
