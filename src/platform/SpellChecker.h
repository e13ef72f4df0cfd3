#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Spelling over the system's hunspell dictionaries (/usr/share/hunspell): the dictionary of the
// language asked for, else of the user's locale, else American English. Without a dictionary every
// word counts as spelled right. Not thread-safe; one per user of it.
class SpellChecker {
public:
    // A word the dictionary does not know: its place in the text.
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range &) const = default;
    };

    // language: a dictionary name such as "en_US"; empty for the locale's.
    explicit SpellChecker(const QString &language = {}, const QString &folder = defaultFolder());
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    static QString defaultFolder() { return QStringLiteral("/usr/share/hunspell"); }

    // The shared checker of the locale's language, made on first use.
    static SpellChecker &shared();

    bool hasDictionary() const;
    QString language() const { return language_; }
    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // The words of the text the dictionary does not know. Words are runs of letters, marks, digits and
    // inner apostrophes; those with digits are skipped.
    QList<Range> misspelledRanges(const QString &text) const;

private:
    struct Dictionary;
    std::unique_ptr<Dictionary> dictionary_;
    QString language_;
};
