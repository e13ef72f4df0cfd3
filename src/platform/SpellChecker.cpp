/*
 * Checks spelling with hunspell, through the first dictionary pair (.aff and .dic) that can be
 * read and opened among a list of candidate names. A Dictionary owns the hunspell handle along
 * with an encoder and a decoder for the dictionary's own encoding. isCorrect and suggestions
 * convert words into that encoding on the way in and back out on the way out. misspelledRanges
 * cuts a text into words and passes each one to isCorrect. Without a dictionary, every check
 * passes and no suggestions come back.
 */
#include "platform/SpellChecker.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <hunspell/hunspell.h>

// Owns the handle and frees it when destroyed. The codecs are mutable because encoding and
// decoding change their state, even inside the const checks.
struct SpellChecker::Dictionary {
    Hunhandle *handle = nullptr;
    mutable QStringEncoder encoder;
    mutable QStringDecoder decoder;

    Dictionary(const QString &aff, const QString &dic)
        : handle(Hunspell_create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData())) {
        // A failed Hunspell_create leaves the handle null, so the encoding name falls back to
        // UTF-8; the SpellChecker constructor then throws this Dictionary away.
        const char *encoding = handle ? Hunspell_get_dic_encoding(handle) : nullptr;
        const QByteArray name = encoding ? QByteArray(encoding) : QByteArray("UTF-8");
        encoder = QStringEncoder(name.constData());
        decoder = QStringDecoder(name.constData());
        // An encoding name that Qt does not know turns into Latin-1, so both codecs are always
        // usable.
        if (!encoder.isValid()) encoder = QStringEncoder(QStringEncoder::Latin1);
        if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Latin1);
    }
    ~Dictionary() {
        if (handle) Hunspell_destroy(handle);
    }
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;

    QByteArray encode(const QString &word) const { return encoder.encode(word); }
};

namespace {

// The dictionaries to try, best first.
QStringList candidates(const QString &language) {
    // With language "fr_FR" and a system locale of "de_DE", the list is fr_FR, de_DE, de, en_US.
    // With locale en_US, the duplicate en_US is dropped and the first place is kept.
    QStringList names;
    if (!language.isEmpty()) names << language;
    const QString locale = QLocale::system().name(); // "de_DE"
    names << locale << locale.section(u'_', 0, 0) << QStringLiteral("en_US");
    names.removeDuplicates();
    return names;
}

bool isWordCharacter(const QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

// The first candidate with both files readable and a handle that opens wins. If none does,
// dictionary_ stays null and language_ stays empty.
SpellChecker::SpellChecker(const QString &language, const QString &folder) {
    for (const QString &name : candidates(language)) {
        const QString aff = QStringLiteral("%1/%2.aff").arg(folder, name);
        const QString dic = QStringLiteral("%1/%2.dic").arg(folder, name);
        if (!QFileInfo(aff).isReadable() || !QFileInfo(dic).isReadable()) continue;
        auto dictionary = std::make_unique<Dictionary>(aff, dic);
        if (!dictionary->handle) continue;
        dictionary_ = std::move(dictionary);
        language_ = name;
        return;
    }
}

SpellChecker::~SpellChecker() = default;

SpellChecker &SpellChecker::shared() {
    // A function-local static: it is built on the first call, for the locale's language, from the
    // default folder.
    static SpellChecker checker;
    return checker;
}

bool SpellChecker::hasDictionary() const {
    return dictionary_ != nullptr;
}

bool SpellChecker::isCorrect(const QString &word) const {
    // An empty word, or having no dictionary, counts as correct.
    if (!dictionary_ || word.isEmpty()) return true;
    const QByteArray encoded = dictionary_->encode(word);
    // A word the dictionary's encoding cannot hold is none of its words, and none to flag.
    if (dictionary_->encoder.hasError()) {
        // Clears the error so that the next encode starts clean instead of reporting this one
        // again.
        dictionary_->encoder.resetState();
        return true;
    }
    return Hunspell_spell(dictionary_->handle, encoded.constData()) != 0;
}

QStringList SpellChecker::suggestions(const QString &word) const {
    QStringList words;
    if (!dictionary_ || word.isEmpty()) return words;
    char **list = nullptr;
    // The encoded temporary lives until the end of this statement. Hunspell allocates the list,
    // and it is released below with the same count.
    const int count = Hunspell_suggest(dictionary_->handle, &list, dictionary_->encode(word).constData());
    for (int i = 0; i < count; ++i)
        words << QString(dictionary_->decoder.decode(QByteArray(list[i])));
    if (list) Hunspell_free_list(dictionary_->handle, &list, count);
    return words;
}

QList<SpellChecker::Range> SpellChecker::misspelledRanges(const QString &text) const {
    QList<Range> ranges;
    if (!dictionary_) return ranges;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isWordCharacter(text.at(i)))
            ++i;
        const qsizetype start = i;
        // An apostrophe between letters belongs to the word ("don't").
        while (i < text.size() &&
               (isWordCharacter(text.at(i)) ||
                (text.at(i) == u'\'' && i + 1 < text.size() && isWordCharacter(text.at(i + 1)))))
            ++i;
        const QString word = text.mid(start, i - start);
        // Only at the end of the text, after trailing separators were skipped; the loop condition
        // then ends it.
        if (word.isEmpty()) continue;
        const bool hasDigit = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        if (!hasDigit && !isCorrect(word)) ranges.append({int(start), int(word.size())});
    }
    return ranges;
}
