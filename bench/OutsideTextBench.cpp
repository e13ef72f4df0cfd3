// The clean-up of a text from outside, in every kind, over the mixes a hostile sender writes (a run of
// openers then as many closers of each family, embeddings nested and closed over and over, runs as deep
// as the layout's algorithm nests, an opener and a closer in turn, isolates each holding
// many overrides, runs of marks, the same on lines of their own, short lines ended by CR LF, and every
// troublesome character at random), at 64 Ki, 256 Ki and 1 Mi characters, beside the same length of plain
// letters (which the clean-up stops reading at the kind's length) and a bare pass over every character of the
// text, the least any clean-up costs: the cost of each grows with the length alone. A received quick
// message's text of each mix is the same clean-up on the road a message takes from the service's reply to the
// record the inbox stores. Each mix's cleaned text is then laid out and drawn, beside the letters.
#include "foundation/OrvoUtils.h"
#include "protocols/QuickMessageFields.h"

#include "BenchApplication.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <iterator>
#include <string>

namespace {

using orvoutils::OutsideText;

constexpr char16_t kLRE = 0x202A, kRLE = 0x202B, kPDF = 0x202C, kRLO = 0x202E, kRLI = 0x2067, kPDI = 0x2069;

QString times(char16_t c, qsizetype n) {
    return QString(n, QChar(c));
}

// `length` characters (near enough) of one mix.
using Make = QString (*)(qsizetype length);

QString letters(qsizetype n) {
    return QString(n, QLatin1Char('a'));
}
template <char16_t opener, char16_t closer> QString openersThenClosers(qsizetype n) {
    return times(opener, n / 2) + times(closer, n / 2);
}
template <char16_t opener, char16_t closer> QString inTurn(qsizetype n) {
    return (QString(QChar(opener)) + QChar(closer)).repeated(n / 2);
}
// Isolates, each with 63 overrides inside, then the closers: a closer ends one isolate and its overrides.
QString isolatesHoldingOverrides(qsizetype n) {
    return (QChar(kRLI) + times(kRLO, 63)).repeated(n / 128) + times(kPDI, n / 2);
}
QString marks(qsizetype n) {
    return (QLatin1Char('a') + times(0x0301, 99)).repeated(n / 100);
}
// Overrides then isolate closers, 2,047 of each on a line.
QString lines(qsizetype n) {
    return (times(kRLO, 2047) + times(kPDI, 2047) + QLatin1Char('\n')).repeated(n / 4095);
}
// Short lines, each ended by CR LF as the service sends a quick message's lines.
QString lineEnds(qsizetype n) {
    return QStringLiteral("a\r\n").repeated(n / 3);
}
// Embeddings nested 60 deep twice over, then closed, over and over.
QString nestedEmbeddings(qsizetype n) {
    return ((QString(QChar(kRLE)) + QChar(kLRE)).repeated(60) + times(kPDF, 120)).repeated(n / 240);
}
// Embeddings 125 deep around a letter, over and over: as deep as the layout's own algorithm nests.
QString deepRuns(qsizetype n) {
    return (times(kRLE, 125) + QLatin1Char('a') + times(kPDF, 125)).repeated(n / 251);
}
QString randomMix(qsizetype n) {
    const char16_t pieces[] = {u'a',   u'\n',  u'\r',  u'\t',  0x0301, 0x200D, kLRE, kRLE,
                               kPDF,   0x202D, kRLO,   0x2066, kRLI,   0x2068, kPDI, 0x2028,
                               0x200F, 0x0007, 0xD83D, 0xDE00, u'-',   u' '};
    QString text(n, Qt::Uninitialized);
    quint32 seed = 7;
    for (QChar &c : text) {
        seed = seed * 1103515245u + 12345u;
        c = QChar(pieces[(seed >> 16) % std::size(pieces)]);
    }
    return text;
}

const struct {
    const char *name;
    Make make;
} kMixes[] = {
    {"letters", letters},
    {"overridesThenIsolateClosers", openersThenClosers<kRLO, kPDI>},
    {"overridesThenEmbeddingClosers", openersThenClosers<kRLO, kPDF>},
    {"embeddingsThenClosers", openersThenClosers<kRLE, kPDF>},
    {"nestedEmbeddings", nestedEmbeddings},
    {"deepRuns", deepRuns},
    {"isolatesThenClosers", openersThenClosers<kRLI, kPDI>},
    {"overrideAndIsolateCloserInTurn", inTurn<kRLO, kPDI>},
    {"isolatesHoldingOverrides", isolatesHoldingOverrides},
    {"marks", marks},
    {"linesOfOverridesAndClosers", lines},
    {"lineEnds", lineEnds},
    {"randomMix", randomMix},
};

const struct {
    const char *name;
    OutsideText kind;
} kKinds[] = {
    {"DisplayName", OutsideText::DisplayName}, {"OneLine", OutsideText::OneLine},
    {"Address", OutsideText::Address},         {"SeveralLines", OutsideText::SeveralLines},
    {"Subject", OutsideText::Subject},         {"MessageText", OutsideText::MessageText},
};

void cleanUp(benchmark::State &state, Make make, OutsideText kind) {
    const QString text = make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(orvoutils::cleanUpOutsideText(text, kind));
    state.SetItemsProcessed(state.iterations() * text.size());
}

// Every character of the text looked at once, and nothing made.
void bareScan(benchmark::State &state) {
    const QString text = letters(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::count_if(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; }));
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(bareScan)
    ->Name("BareScan/letters")
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond);

// The message's font is looked up among the system's fonts.

// The message as the service's reply carries it, its text in the mix, to the record the inbox stores.
void receivedQuickMessage(benchmark::State &state, Make make) {
    ensureBenchApplication<QGuiApplication>("OutsideTextBench");
    const QVariantMap reply{{QStringLiteral("lngFromUserID"), 1020},
                            {QStringLiteral("strFromUserDisplayName"), QStringLiteral("Hosty")},
                            {QStringLiteral("strSubject"), QStringLiteral("Hello")},
                            {QStringLiteral("strBody"), make(state.range(0))},
                            {QStringLiteral("strFontName"), QStringLiteral("DejaVu Sans")},
                            {QStringLiteral("intFontSize"), 12}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(qmfields::receivedQuickMessage(reply, now));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A quick message's text of the mix, a mebibyte of it cleaned up, laid out as the message view lays it
// out (wrapping anywhere, as the view does for a text of runs too long for a line, at 12 points in a
// column of 600 pixels) and its first screen drawn: what showing it costs, beside the letters. Laying out
// costs more than in proportion to the direction changes a line holds, as they take no room there and all
// may fall on one line on the screen.
void layOut(benchmark::State &state, Make make) {
    ensureBenchApplication<QGuiApplication>("OutsideTextBench");
    const QString text = orvoutils::cleanUpOutsideText(make(1 << 20), OutsideText::MessageText);
    QImage screen(600, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAnywhere);
        document.setDefaultTextOption(option);
        document.setTextWidth(screen.width());
        document.setPlainText(text);
        benchmark::DoNotOptimize(document.size());
        QPainter painter(&screen);
        document.drawContents(&painter, QRectF(screen.rect()));
    }
    state.counters["characters"] = double(text.size());
}

const bool kRegistered = [] {
    for (const auto &mix : kMixes)
        benchmark::RegisterBenchmark((std::string("LayOut/") + mix.name).c_str(),
                                     [make = mix.make](benchmark::State &state) { layOut(state, make); })
            ->Unit(benchmark::kMillisecond);
    for (const auto &mix : kMixes) {
        for (const auto &kind : kKinds)
            benchmark::RegisterBenchmark(
                (std::string("CleanUp/") + kind.name + '/' + mix.name).c_str(),
                [make = mix.make, kind = kind.kind](benchmark::State &state) { cleanUp(state, make, kind); })
                ->RangeMultiplier(4)
                ->Range(64 << 10, 1 << 20)
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(
            (std::string("ReceivedQuickMessage/") + mix.name).c_str(),
            [make = mix.make](benchmark::State &state) { receivedQuickMessage(state, make); })
            ->RangeMultiplier(4)
            ->Range(64 << 10, 1 << 20)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
