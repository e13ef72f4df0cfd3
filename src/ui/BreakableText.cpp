#include "ui/BreakableText.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace breakabletext {

namespace {

constexpr QChar kBreak(0x200B);
// A run longer than this is not measured whole before it is laid out: measuring would lay it out too.
constexpr qsizetype kMeasuredWhole = 256;

// Appends the run, with a break where each stretch as wide as widest ends. Laid out once, in lines that
// break between letters: measuring each letter on its own costs far more with many marks.
void appendBroken(QString &out, const QString &run, const QFont &font, int widest) {
    QTextLayout layout(run, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widest);
        if (line.textStart() > 0) out.append(kBreak);
        out.append(QStringView(run).mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
}

bool mayBeTooWide(QStringView run, const QFontMetrics &metrics, int widest) {
    return run.size() > kMeasuredWhole || metrics.horizontalAdvance(run.toString()) > widest;
}

} // namespace

bool breaksLine(QChar blank) {
    return blank.isSpace() && blank != QChar::Nbsp && blank != QChar(0x2007) && blank != QChar(0x202F);
}

QString breakableAnywhere(const QString &text, const QFont &font, int widest) {
    const QFontMetrics metrics(font);
    QString out; // stays null while nothing needs a break
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype blanks = i;
        while (i < text.size() && breaksLine(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !breaksLine(text.at(i)))
            ++i;
        const QStringView run = QStringView(text).mid(start, i - start);
        const bool tooWide = !run.isEmpty() && mayBeTooWide(run, metrics, widest);
        if (out.isNull() && !tooWide) continue;
        if (out.isNull())
            out = text.left(start);
        else
            out.append(QStringView(text).mid(blanks, start - blanks));
        if (tooWide)
            appendBroken(out, run.toString(), font, widest);
        else
            out.append(run);
    }
    return out.isNull() ? text : out;
}

} // namespace breakabletext
