/*
 * Checks the tip that widgets which cut their text show. Each of four widget kinds, alone in a
 * window of a given width, must carry the whole text as its tip exactly while cutting it, and no
 * tip once a wider window shows the text whole. A tip the widget was given must stay. Whatever the
 * text, CutTextTip::tipTextFor must give a tip that fits the available screen, bounded to 1024 by
 * 768, at two font sizes. Shown builds, exposes and paints the window; readTip turns a tip back
 * into the text a reader sees.
 */
#include "ui/CutTextTip.h"
#include "ui/ElidingLabel.h"
#include "ui/ElidingPopUpButton.h"
#include "ui/HyperlinkButton.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A zero-width space. Both checks remove it before comparing, so break points put into a tip's
// long words do not count as a difference.
constexpr QChar kBreak(0x200B);

// A tool tip's text as the member reads it.
QString readTip(const QString &tip) {
    // Parsing as HTML turns markup and entities into the plain text they display.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().remove(kBreak);
}

// One of the shared widgets that cut a text to their room, alone in a window of a width.
struct Cutter {
    const char *what;
    std::function<QWidget *(QWidget *parent, const QString &text)> make;
};

// Every test case runs against each of these four builders; the wrapping label is held to two
// lines so a long text must be cut.
const Cutter kCutters[] = {
    {"an eliding label", [](QWidget *parent, const QString &text) { return new ElidingLabel(text, parent); }},
    {"a wrapping label at two lines",
     [](QWidget *parent, const QString &text) {
         auto *label = new WrappingLabel(text, parent);
         label->setMostLines(2);
         return label;
     }},
    {"a link",
     [](QWidget *parent, const QString &text) {
         auto *link = new HyperlinkButton(parent);
         link->setTitleAsLink(text);
         return link;
     }},
    {"a pop-up",
     [](QWidget *parent, const QString &text) {
         auto *popUp = new ElidingPopUpButton(parent);
         popUp->addItem(text);
         return popUp;
     }},
};

struct Shown {
    QWidget window;
    QWidget *widget = nullptr;
    // The widget gets stretch 1, so it takes the window's whole width; the height comes from the
    // window's size hint. repaint() paints at once, so whatever the widget settles while painting
    // is in place before its tip is read.
    Shown(const Cutter &cutter, const QString &text, int width) {
        auto *row = new QHBoxLayout(&window);
        widget = cutter.make(&window, text);
        row->addWidget(widget, 1);
        window.resize(width, window.sizeHint().height());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        widget->repaint();
    }
};

} // namespace

// The tip holds the whole text exactly while the widget cuts it at its present width, and goes when a
// wider window shows it whole.
TEST(CutTextTip, EachWidgetHoldsTheWholeTextInItsTipExactlyWhileItCutsIt) {
    const QString place =
        QStringLiteral("United Kingdom of Great Britain and Northern Ireland - Westmorland");
    for (const Cutter &cutter : kCutters) {
        SCOPED_TRACE(cutter.what);
        const struct {
            const char *what;
            QString text;
            int width;
            bool cut;
        } cases[] = {
            {"a short text", QStringLiteral("Oslo"), 300, false},
            {"a long text in a narrow window", place, 120, true},
            {"a long text in a wide window", place, 900, false},
            {"a long word in a narrow window", QString(300, QLatin1Char('w')), 200, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            Shown shown(cutter, c.text, c.width);
            // A cut case expects the full text back; an uncut case expects no tip at all.
            EXPECT_EQ(readTip(shown.widget->toolTip()), c.cut ? c.text : QString());
            if (!c.cut) continue;
            // Widened until it shows whole, it has no tip.
            shown.window.resize(3000, shown.window.height());
            // Delivers the resize and relayout before the repaint, so the widget paints at its new
            // width.
            QApplication::processEvents();
            shown.widget->repaint();
            EXPECT_EQ(shown.widget->toolTip(), QString());
        }
    }
}

// The text of 300 letters is still cut at 200 pixels, so the given tip must survive a case where
// the widget would set its own.
TEST(CutTextTip, ATipTheWidgetWasGivenStays) {
    Shown shown(kCutters[0], QString(300, QLatin1Char('n')), 120);
    shown.widget->setToolTip(QStringLiteral("Your own name"));
    shown.window.resize(200, shown.window.height());
    QApplication::processEvents();
    shown.widget->repaint();
    EXPECT_EQ(shown.widget->toolTip(), QStringLiteral("Your own name"));
}

// However long the text, its tip fits a screen of 1024 by 768 at the default font and at 13 pt: a long word
// breaks, and what does not fit in the tip's lines is cut off with an ellipsis.
TEST(CutTextTip, TheTipFitsTheScreenWhateverTheText) {
    // 130 letters, each followed by 30 combining acute accents: 4,030 characters that stack upward
    // rather than run wide.
    QString marks;
    for (int i = 0; i < 130; ++i)
        marks += QLatin1Char('a') + QString(30, QChar(0x0301));
    // "word " 819 times is 4,095 characters.
    const struct {
        const char *what;
        QString text;
        bool whole; // the tip holds the whole text
    } cases[] = {
        {"a sentence", QStringLiteral("Welcome to the lobby. Be kind, and have a good time."), true},
        {"one word of 4,096 characters", QString(4096, QLatin1Char('m')), false},
        {"words of 4,096 characters", QStringLiteral("word ").repeated(819), false},
        {"40 lines", QStringLiteral("a line of a welcome\n").repeated(40), false},
        {"10,000 line feeds", QStringLiteral("a") + QString(10000, QLatin1Char('\n')) + QStringLiteral("b"),
         false},
        {"30 marks on each letter", marks, false},
    };
    const QFont usual = QApplication::font();
    // Both the application font and the tool tip font are set, and both are restored to the usual
    // font after the loop.
    for (const qreal points : {usual.pointSizeF(), qreal(13)}) {
        SCOPED_TRACE(points);
        QFont font = usual;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        QToolTip::setFont(font);
        // The tip must fit within the smaller of the available screen and 1024 by 768.
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            QWidget owner;
            owner.show();
            const QString tipText = CutTextTip::tipTextFor(c.text);
            // Shown the way a tool tip shows plain text: converted to rich text with normal
            // white-space wrapping.
            QToolTip::showText(QPoint(0, 0), Qt::convertFromPlainText(tipText, Qt::WhiteSpaceNormal), &owner);
            QWidget *tip = nullptr;
            // Qt names its tool tip label "qtooltip_label"; the last visible one found is taken.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
                    tip = widget;
            ASSERT_NE(tip, nullptr);
            EXPECT_LE(tip->width(), std::min(screen.width(), 1024));
            EXPECT_LE(tip->height(), std::min(screen.height(), 768));
            QString read = tipText;
            read.remove(kBreak);
            if (c.whole) {
                EXPECT_EQ(read, c.text);
            } else {
                // For a cut text, the tip minus its final character must start the original text,
                // and that final character must be the ellipsis U+2026.
                EXPECT_TRUE(c.text.startsWith(read.chopped(1)) && read.endsWith(QChar(0x2026)))
                    << read.left(200).toStdString();
            }
            // Hidden before the next case so only the new tip is visible when the label is looked
            // up.
            QToolTip::hideText();
        }
    }
    QApplication::setFont(usual);
    QToolTip::setFont(usual);
}
