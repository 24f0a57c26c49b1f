#pragma once
// Finds key phrases in a text, exactly (case-insensitive) or approximately by edit distance over
// UTF-16 code units, with a similarity in 0...1 for each phrase found.
//
// Threads: detectKeyPhrasesInString from any thread; the lock only covers the two settings. The
// static operations keep no state.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <mutex>

struct PhraseRange {
    static constexpr std::uint64_t notFound = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t location = 0;
    std::uint64_t length = 0;
    bool operator==(const PhraseRange&) const = default;
    QString description() const;   // "{4, 3}"
};

class PhraseDetectorResult {
public:
    static PhraseDetectorResult createWithKeyPhrase(const QString& keyPhrase, const QString& matchedPhrase,
                                                    PhraseRange range, double similarity);
    PhraseDetectorResult() = default;
    PhraseDetectorResult(QString keyPhrase, QString matchedPhrase, PhraseRange range, double similarity);

    const QString& keyPhrase() const { return keyPhrase_; }
    const QString& matchedPhrase() const { return matchedPhrase_; }
    PhraseRange range() const { return range_; }
    double similarity() const { return similarity_; }
    // <PhraseMatch phrase="…" match="…" range={l, n} similarity=0.750>
    QString description() const;

private:
    QString keyPhrase_;
    QString matchedPhrase_;
    PhraseRange range_;
    double similarity_ = 0;
};

class PhraseDetector {
public:
    QStringList keyPhrases() const;
    void setKeyPhrases(const QStringList& phrases);
    float fuzzyMatchAmount() const;
    void setFuzzyMatchAmount(float amount);

    QList<PhraseDetectorResult> detectKeyPhrasesInString(const QString& text) const;

    // At most one result per non-empty phrase, in phrase order; `amount` is clamped to 0...1 (NaN
    // counts as 0) and a result needs a similarity of at least 1 - amount.
    static QList<PhraseDetectorResult> detectKeyPhrases(const QStringList& phrases, const QString& base, double amount);
    // The range of `text` whose edit distance to `pattern` is smallest (a match may start anywhere);
    // `distance` gets that distance.
    static PhraseRange bestApproximateMatchOfPattern(const QString& pattern, const QString& text, std::uint64_t* distance);

private:
    mutable std::mutex lock_;
    QStringList keyPhrases_;
    float fuzzyMatchAmount_ = 0;
};
