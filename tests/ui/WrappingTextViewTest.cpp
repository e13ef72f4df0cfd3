#include "ui/WrappingTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window of a given width holding the view above a fixed part, as a profile holds a location.
struct Window {
    QWidget window;
    WrappingTextView *view = new WrappingTextView(&window);
    Window(const QString &text, int width) {
        auto *column = new QVBoxLayout(&window);
        auto *fixed = new QWidget(&window);
        fixed->setFixedSize(100, 40);
        column->addWidget(view);
        column->addWidget(fixed);
        view->setText(text);
        window.resize(width, window.heightForWidth(width));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    int lineSpacing() const { return view->fontMetrics().lineSpacing(); }
};

QString tipText(const QWidget &widget) {
    QTextDocument document;
    document.setHtml(widget.toolTip());
    return document.toPlainText().remove(QChar(0x200B));
}

} // namespace

// A text shows whole on up to its lines; a longer one shows its first lines, scrolls, and holds the whole
// in its tip; no text widens the window; markup shows as written.
TEST(WrappingTextView, ShowsUpToItsLinesAndTheWholeInItsTipWhenCut) {
    const QString place = QStringLiteral("Canada - <b>Ontario</b>");
    const QString longer = QStringLiteral("Somewhere far away ").repeated(20);
    const int most = WrappingTextView::kMostLines;
    const struct {
        const char *what;
        QString text;
        int lines; // at most
        bool cut;
    } cases[] = {
        {"a short text", place, 1, false},
        {"a text of a few lines", QStringLiteral("Somewhere far away ").repeated(3).trimmed(), most, false},
        {"a longer text", longer, most, true},
        {"one long word", QString(4000, QLatin1Char('w')), most, true},
        {"more than is laid out", QString(200000, QLatin1Char('w')), most, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Window w(c.text, 260);
        EXPECT_EQ(w.view->text(), c.text);
        EXPECT_EQ(w.view->sizeHint().width(),
                  w.view->fontMetrics().averageCharWidth() * WrappingTextView::kHintCharacters);
        EXPECT_LE(w.view->height(), c.lines * w.lineSpacing() + 2);
        EXPECT_GE(w.view->height(), w.view->fontMetrics().height());
        EXPECT_EQ(w.view->isCut(), c.cut);
        // The whole text in the tip, or as much as fits the screen.
        const QString tip = tipText(*w.view);
        if (c.cut) {
            EXPECT_TRUE(tip == c.text || (tip.endsWith(QChar(0x2026)) && c.text.startsWith(tip.chopped(1))))
                << tip.left(100).toStdString();
        } else {
            EXPECT_EQ(tip, QString());
        }
        // Plain text, as written.
        EXPECT_EQ(w.view->toPlainText(), c.text.left(WrappingTextView::kMostLaidOutCharacters));
        EXPECT_EQ(w.view->document()->toHtml().contains(QStringLiteral("<b>")), false);
    }
}

TEST(WrappingTextView, TheMemberCanSelectAndCopyItAndItReadsInTheWindowsColours) {
    Window w(QStringLiteral("Norway - Oslo"), 300);
    EXPECT_TRUE(w.view->isReadOnly());
    EXPECT_TRUE(w.view->textInteractionFlags() & Qt::TextSelectableByMouse);
    w.view->selectAll();
    w.view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Norway - Oslo"));

    // Drawn on the window's background in its text colour, also once the colours change.
    for (const QColor &text : {QColor(Qt::black), QColor(Qt::white)}) {
        QPalette palette = w.window.palette();
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Window, text == Qt::black ? Qt::white : Qt::black);
        w.window.setPalette(palette);
        const QTextCharFormat format = w.view->document()->begin().begin().fragment().charFormat();
        EXPECT_EQ(format.foreground().color(), text);
        EXPECT_FALSE(w.view->viewport()->autoFillBackground());
    }
}
