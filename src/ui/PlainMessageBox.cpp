#include "ui/PlainMessageBox.h"

#include "foundation/OrvoUtils.h"
#include "ui/BreakableText.h"
#include "ui/LongWordWrapping.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>

namespace {

// What the box keeps beside its labels: its margins, the icon's spacing, a margin for styles that keep
// more.
constexpr int kBesideLabels = 80;
// The box is at least this wide once a text wraps (as QMessageBox makes it), and at most half the screen.
constexpr int kLeastWrappedBoxWidth = 500;
// The most characters of a text the box itself shows: more than its lines hold of any ordinary text, few
// enough that a text of many marks is quick to lay out.
constexpr qsizetype kMostShownCharacters = 1200;

QRect screenArea(const QWidget &widget) {
    const QScreen *screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The text without what ends it in blanks.
QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1) == QChar(0x200B)))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

PlainMessageBox::PlainMessageBox(QWidget *parent)
    : QMessageBox(parent) {
    makeLabelsPlain();
}

PlainMessageBox::PlainMessageBox(Icon icon, const QString &title, const QString &text,
                                 StandardButtons buttons, QWidget *parent)
    : QMessageBox(icon, title, QString(), buttons, parent) {
    makeLabelsPlain();
    setText(text);
}

void PlainMessageBox::setText(const QString &text) {
    text_ = text;
    const Shown shown = shownPart(text, kTextHeightDivisor);
    textCut_ = shown.cut;
    QMessageBox::setText(shown.text);
    showWholeWhereCut();
}

void PlainMessageBox::setDetails(const QString &text) {
    details_ = text;
    // The box makes the label for this text with its first one, guessing at markup: it first gets a
    // blank, which holds none, and the real text only once the label is plain.
    if (!text.isEmpty() && informativeText().isEmpty()) {
        setInformativeText(QStringLiteral(" "));
        makeLabelsPlain();
    }
    const Shown shown = shownPart(text, kDetailsHeightDivisor);
    detailsCut_ = shown.cut;
    setInformativeText(shown.text);
    showWholeWhereCut();
}

int PlainMessageBox::wrappedLabelWidth() const {
    const int boxWidth = std::min(screenArea(*this).width() / 2, kLeastWrappedBoxWidth);
    const int icon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    return std::max(boxWidth - icon - kBesideLabels, fontMetrics().averageCharWidth() * 8);
}

PlainMessageBox::Shown PlainMessageBox::shownPart(const QString &text, int heightDivisor) const {
    const QFont font = this->font();
    const QFontMetrics metrics(font);
    const int mostLines = std::max(2, screenArea(*this).height() / heightDivisor / metrics.lineSpacing());
    const int width = wrappedLabelWidth();
    // Only what can show is looked at; a run too long for a line breaks where it reaches the line's end.
    // Each cut, here and at the lines' end, closes the embeddings and isolates it cuts through.
    orvoutils::OutsideTextCut headCut;
    const QString head = orvoutils::cleanUpOutsideText(text, orvoutils::OutsideText::MessageText,
                                                       kMostShownCharacters, &headCut);
    const QString broken = breakabletext::breakableAnywhere(head, font, width);
    QString laid = broken;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype end = 0;
    for (int n = 0; n < mostLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (end >= broken.size() && !headCut.any()) return {broken, false};
    const QString firstLines = withoutTrailingBlanks(broken.left(end));
    return {orvoutils::cleanUpOutsideText(firstLines, orvoutils::OutsideText::MessageText) + QChar(0x2026),
            true};
}

void PlainMessageBox::showWholeWhereCut() {
    QStringList whole;
    if (textCut_) whole << text_;
    if (detailsCut_) whole << details_;
    if (whole.isEmpty()) {
        if (!detailedText().isEmpty()) setDetailedText(QString());
        return;
    }
    // The details view is made with the first details; it wraps a long word quickly before it lays out
    // the real ones.
    if (detailedText().isEmpty()) {
        setDetailedText(QStringLiteral(" "));
        if (auto *view = findChild<QTextEdit *>()) new LongWordWrapping(*view);
    }
    setDetailedText(whole.join(QStringLiteral("\n\n")));
}

void PlainMessageBox::makeLabelsPlain() {
    for (QLabel *label : findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}
