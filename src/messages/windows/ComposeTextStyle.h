#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QObject;
class QTextEdit;
class QWidget;

// The font and colours a member writes one kind of message in ("QuickMessage", "VMail"): kept per member
// under "<kind>FontName_<login>", "<kind>FontSize_<login>", "<kind>TextColor_<login>" and
// "<kind>BackgroundColor_<login>", shown in the text view being written and chosen in the font and
// colour panels.
class ComposeTextStyle {
public:
    ComposeTextStyle(const QString &kind, const QFont &defaultFont);

    // Reads what member chose before; with no member (no session) the defaults stay and nothing is stored.
    void load(const QString &member);

    const QFont &font() const { return font_; }
    const QColor &textColor() const { return textColor_; }
    const QColor &backgroundColor() const { return backgroundColor_; }
    // Each choice is stored for the member loaded; colours are kept opaque.
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);

    // Shows the style in the view: every run of its text, what is typed next, its colours.
    void applyTo(QTextEdit *text) const;

    // The font panel, and the colour panel for the text or the background, over window; a choice is
    // taken and changed runs while context lives.
    void openFontPanel(QWidget *window, QObject *context, const std::function<void()> &changed);
    void openColorPanel(bool text, QWidget *window, QObject *context, const std::function<void()> &changed);

private:
    QString key(const char *what) const;

    QString kind_;
    QString member_;
    QFont font_;
    QColor textColor_ = Qt::black;
    QColor backgroundColor_ = Qt::white;
};
