/*
 * Builds the community pane's computed text lines (the trimmed welcome text, the user count and
 * the page line), each translated in the CommunityController context.
 */
#include "community/windows/DirectoryTexts.h"

#include "community/windows/DirectoryPages.h"

#include <QCoreApplication>

namespace directorytexts {

namespace {
QString tr(const char *text) {
    return QCoreApplication::translate("CommunityController", text);
}
} // namespace

QString welcomeText(const QString &text) {
    const qsizetype cut = text.indexOf(QLatin1String(". "));
    if (cut < 0) return text;
    // Skips the ". " and one more blank if there is one: "Hi.  Welcome" has its cut at 2, starts
    // at 4, finds a blank there and returns "Welcome".
    qsizetype start = cut + 2;
    if (start < text.size() && text.at(start) == QLatin1Char(' ')) ++start;
    return text.mid(start);
}

QString userCount(int count) {
    if (count == 1) return tr("1 User");
    return tr("%1 Users").arg(count);
}

QString pageLine(int firstIndex, int count) {
    const int shown = directorypages::pageSize(firstIndex, count);
    // pageSize gives the number of rows on the page; with 20 rows from index 20 of 45 the line
    // reads "Displaying results 21-40 of 45".
    if (shown == 0) return {};
    return tr("Displaying results %1-%2 of %3").arg(firstIndex + 1).arg(firstIndex + shown).arg(count);
}

} // namespace directorytexts
