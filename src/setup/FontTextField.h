#pragma once

#include <QLineEdit>
#include <optional>

// A read-only field that shows a font as its family and whole point size ("Helvetica 12") and takes the
// font the font panel hands it.
class FontTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit FontTextField(QWidget *parent = nullptr);

    // The text shown for a font.
    static QString fontText(const QFont &font);

    std::optional<QFont> selectedFont() const { return font_; }
    // Shows the font; the field's own text keeps its size. Hides QWidget::setFont on purpose: the field
    // holds the caption's font, not the font it draws in.
    void setFont(const QFont &font);
    // From the font panel: the font it made of the field's current one.
    void changeFont(const QFont &font) { setFont(font); }

private:
    std::optional<QFont> font_;
};
