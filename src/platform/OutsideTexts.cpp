/*
 * Turns texts that arrive from outside into what the program keeps, through the cleaning rules of
 * orvoutils, and logs under the caller's prefix whenever something was cut. Each entry point calls
 * one orvoutils cleaner and then turns the cut it reports into at most one log line, worded with
 * kindName. The functions share no state and may be called in any order.
 */
#include "platform/OutsideTexts.h"

#include "platform/Log.h"

namespace outsidetexts {
namespace {

// The phrase a log line uses for a kind, article included; ownFromOutside later drops the first
// word.
QString kindName(orvoutils::OutsideText kind) {
    switch (kind) {
    case orvoutils::OutsideText::DisplayName:
        return QStringLiteral("a display name");
    case orvoutils::OutsideText::OneLine:
        return QStringLiteral("a one-line text");
    case orvoutils::OutsideText::Address:
        return QStringLiteral("an address");
    case orvoutils::OutsideText::SeveralLines:
        return QStringLiteral("a text of several lines");
    case orvoutils::OutsideText::Subject:
        return QStringLiteral("a subject");
    case orvoutils::OutsideText::MessageText:
        // MessageText, like any value the switch does not name, falls through to the phrase after
        // the switch.
        break;
    }
    return QStringLiteral("a message's text");
}

} // namespace

QString fromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix) {
    // The bound is the kind's own length, so this form never cuts tighter than the kind allows.
    return fromOutside(text, kind, logPrefix, orvoutils::maxOutsideTextLength(kind));
}

QString fromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix,
                    qsizetype most) {
    orvoutils::OutsideTextCut cut;
    QString cleaned = orvoutils::cleanUpOutsideText(text, kind, most, &cut);
    // A cut to the line limit is logged in place of a cut to length, so a text cut both ways gives
    // one line, naming the lines.
    if (cut.lines)
        Log::line(logPrefix, QStringLiteral("cut %1 of %2 characters to %3 lines")
                                 .arg(kindName(kind))
                                 .arg(text.size())
                                 .arg(orvoutils::maxOutsideTextLines(kind)));
    else if (cut.length)
        Log::line(logPrefix, QStringLiteral("cut %1 of %2 characters to %3")
                                 .arg(kindName(kind))
                                 .arg(text.size())
                                 .arg(cleaned.size()));
    return cleaned;
}

QStringList listFromOutside(const QStringList &texts, orvoutils::OutsideText kind, qsizetype most,
                            const QString &logPrefix) {
    bool wasCut = false;
    QStringList cleaned = orvoutils::cleanUpOutsideList(texts, kind, most, &wasCut);
    // The line gives the list's size as it came and as kept; for example, 40 entries kept to 25.
    if (wasCut)
        Log::line(logPrefix, QStringLiteral("cut a list of %1 entries to %2, each as %3")
                                 .arg(texts.size())
                                 .arg(cleaned.size())
                                 .arg(kindName(kind)));
    return cleaned;
}

QString ownFromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix) {
    bool wasCut = false;
    QString kept = orvoutils::cleanUpOwnText(text, kind, &wasCut);
    if (wasCut)
        Log::line(logPrefix, QStringLiteral("cut the member's own %1 of %2 characters to %3")
                                 .arg(kindName(kind).section(QLatin1Char(' '), 1))
                                 .arg(text.size())
                                 .arg(kept.size()));
    return kept;
}

// The list is taken by value and each entry is cleaned in place, so no entry is dropped and
// texts.size() in the log is still the count that came in.
QStringList ownListFromOutside(QStringList texts, orvoutils::OutsideText kind, const QString &logPrefix) {
    qsizetype cut = 0;
    for (QString &text : texts) {
        bool wasCut = false;
        text = orvoutils::cleanUpOwnText(text, kind, &wasCut);
        // Only the number of entries that were cut is kept, so one log line covers the whole list.
        if (wasCut) ++cut;
    }
    if (cut > 0)
        Log::line(logPrefix, QStringLiteral("cut %1 of the member's own list of %2 entries, each as %3")
                                 .arg(cut)
                                 .arg(texts.size())
                                 .arg(kindName(kind)));
    return texts;
}

} // namespace outsidetexts
