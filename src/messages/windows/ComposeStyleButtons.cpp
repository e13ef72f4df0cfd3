/*
 * Builds the style row and routes each choice into the shared ComposeTextStyle, which stores it
 * for the member. apply() then paints the whole style onto the text view again. The font and
 * colour buttons open panels whose choices come back through handlers tied to this object, so a
 * panel closed after the row is gone neither stores nor shows anything. The emoticon button only
 * opens the picker; ComposeTextView inserts the chosen text.
 */
#include "messages/windows/ComposeStyleButtons.h"

#include "messages/windows/ComposeButton.h"
#include "messages/windows/ComposeEmoticonPicker.h"
#include "messages/windows/ComposeTextStyle.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>

ComposeStyleButtons::ComposeStyleButtons(QWidget *parent, ComposeTextStyle &style)
    : style_(style)
    , layout_(new QHBoxLayout) {
    auto *fontButton = composebutton::make(QStringLiteral("fontSetupButton"), tr("Font..."), parent);
    auto *textButton = composebutton::make(QStringLiteral("textColorButton"), tr("Text Color..."), parent);
    auto *backButton =
        composebutton::make(QStringLiteral("backgroundColorButton"), tr("Background..."), parent);
    auto *smileyButton = composebutton::make(QStringLiteral("emoticonButton"), QStringLiteral(":-)"), parent);
    fontSetupButton_ = fontButton;
    textColorButton_ = textButton;
    backgroundColorButton_ = backButton;
    emoticonButton_ = smileyButton;
    for (QPushButton *b : {fontButton, textButton, backButton, smileyButton})
        layout_->addWidget(b);
    // The stretch after the four buttons keeps them packed at the left.
    layout_->addStretch();

    connect(fontButton, &QPushButton::clicked, this, [this] { showFontPanel(); });
    connect(textButton, &QPushButton::clicked, this, [this] { showColorPanel(true); });
    connect(backButton, &QPushButton::clicked, this, [this] { showColorPanel(false); });
    // The picker is anchored to this button and its window; ComposeTextView later checks the same
    // button to decide which window takes the emoticon.
    connect(smileyButton, &QPushButton::clicked, this,
            [smileyButton] { ComposeEmoticonPicker::show(smileyButton->window(), smileyButton); });
}

void ComposeStyleButtons::apply() {
    // With no text view set, or once it is destroyed, the QPointer yields null and applyTo returns
    // without change.
    style_.applyTo(textView_);
}

void ComposeStyleButtons::setFont(const QFont &font) {
    style_.setFont(font);
    apply();
}

void ComposeStyleButtons::setTextColor(const QColor &color) {
    style_.setTextColor(color);
    apply();
}

void ComposeStyleButtons::setBackgroundColor(const QColor &color) {
    style_.setBackgroundColor(color);
    apply();
}

void ComposeStyleButtons::setStyleControlsEnabled(bool enabled) {
    for (QAbstractButton *control :
         {fontSetupButton_.data(), textColorButton_.data(), backgroundColorButton_.data()})
        if (control) control->setEnabled(enabled);
}

void ComposeStyleButtons::showFontPanel() {
    QAbstractButton *button = fontSetupButton_;
    // The callback only re-applies the style: the panel's own handler has already stored the
    // choice in style_ before it runs.
    style_.openFontPanel(button ? button->window() : nullptr, this, [this] { apply(); });
}

void ComposeStyleButtons::showColorPanel(bool text) {
    QAbstractButton *button = text ? textColorButton_ : backgroundColorButton_;
    style_.openColorPanel(text, button ? button->window() : nullptr, this, [this] { apply(); });
}
