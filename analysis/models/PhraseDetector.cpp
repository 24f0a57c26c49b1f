/*
 * Looks up each key phrase in a text, first as a case-insensitive substring and then, if the fuzzy
 * amount allows, by edit distance. The instance method copies its two settings under the lock and
 * passes them to the static detectKeyPhrases, which does the work. That one calls
 * bestApproximateMatchOfPattern on lower-cased strings and turns the distance into a similarity to
 * hold against the threshold. Results carry the phrase as given, the text found, its range and the
 * similarity.
 */
#include "analysis/models/PhraseDetector.h"

#include <algorithm>
#include <cmath>
#include <vector>

QString PhraseRange::description() const
{
    return QStringLiteral("{%1, %2}").arg(location).arg(length);
}

PhraseDetectorResult PhraseDetectorResult::createWithKeyPhrase(const QString& keyPhrase, const QString& matchedPhrase,
                                                               PhraseRange range, double similarity)
{
    return PhraseDetectorResult(keyPhrase, matchedPhrase, range, similarity);
}

PhraseDetectorResult::PhraseDetectorResult(QString keyPhrase, QString matchedPhrase, PhraseRange range, double similarity)
    : keyPhrase_(std::move(keyPhrase)), matchedPhrase_(std::move(matchedPhrase)), range_(range), similarity_(similarity)
{
}

QString PhraseDetectorResult::description() const
{
    return QStringLiteral("<PhraseMatch phrase=\"%1\" match=\"%2\" range=%3 similarity=%4>")
        .arg(keyPhrase_, matchedPhrase_, range_.description(), QString::number(similarity_, 'f', 3));
}

QStringList PhraseDetector::keyPhrases() const
{
    std::lock_guard g(lock_);
    return keyPhrases_;
}

void PhraseDetector::setKeyPhrases(const QStringList& phrases)
{
    std::lock_guard g(lock_);
    keyPhrases_ = phrases;
}

float PhraseDetector::fuzzyMatchAmount() const
{
    std::lock_guard g(lock_);
    return fuzzyMatchAmount_;
}

void PhraseDetector::setFuzzyMatchAmount(float amount)
{
    std::lock_guard g(lock_);
    fuzzyMatchAmount_ = amount;
}

QList<PhraseDetectorResult> PhraseDetector::detectKeyPhrasesInString(const QString& text) const
{
    // Both settings are copied in one locked block, then matched unlocked, so a long text does not
    // hold up a thread that calls a setter.
    QStringList phrases;
    float amount = 0;
    {
        std::lock_guard g(lock_);
        phrases = keyPhrases_;
        amount = fuzzyMatchAmount_;
    }
    return detectKeyPhrases(phrases, text, amount);
}

QList<PhraseDetectorResult> PhraseDetector::detectKeyPhrases(const QStringList& phrases, const QString& base, double amount)
{
    QList<PhraseDetectorResult> results;
    if (phrases.isEmpty() || base.isEmpty())
        return results;
    // NaN is tested first because std::clamp would pass it through.
    const double f = std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 1.0);
    // An amount of 0.25 asks for a similarity of at least 0.75, so a four-unit phrase may be off
    // by one edit.
    const double threshold = 1.0 - f;
    const QString lowerBase = base.toLower();
    for (const QString& phrase : phrases) {
        if (phrase.isEmpty())
            continue;
        // An exact hit is reported with similarity 1 and ends the work for this phrase; only its
        // first occurrence is returned.
        const qsizetype at = base.indexOf(phrase, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            const PhraseRange r{std::uint64_t(at), std::uint64_t(phrase.size())};
            results.append(PhraseDetectorResult(phrase, base.mid(at, phrase.size()), r, 1.0));
            continue;
        }
        // With amount 0 only an exact hit counts, so the costlier table is not built.
        if (f == 0)
            continue;
        const QString lowerPhrase = phrase.toLower();
        std::uint64_t distance = 0;
        const PhraseRange r = bestApproximateMatchOfPattern(lowerPhrase, lowerBase, &distance);
        if (r.location == PhraseRange::notFound)
            continue;
        // The distance never exceeds the pattern's length, which is the cost of matching nothing.
        // "helo" against "say hello" has distance 1, giving 1 - 1/4 = 0.75.
        const double similarity = std::max(0.0, 1.0 - double(distance) / double(lowerPhrase.size()));
        if (similarity < threshold)
            continue;
        // Lower-casing may change the length (a few scripts): no text past the end.
        const bool inside = r.location + r.length <= std::uint64_t(base.size());
        results.append(PhraseDetectorResult(phrase, inside ? base.mid(qsizetype(r.location), qsizetype(r.length)) : QString(),
                                            r, similarity));
    }
    return results;
}

// Fills an edit-distance table with the pattern down and the text across, keeping two rows, so
// time grows with n * m and memory with m. Each cell also carries the text position where its
// alignment began, which gives the range without walking back.
PhraseRange PhraseDetector::bestApproximateMatchOfPattern(const QString& pattern, const QString& text, std::uint64_t* distance)
{
    const std::size_t n = std::size_t(pattern.size());
    const std::size_t m = std::size_t(text.size());
    std::uint64_t ignored = 0;
    // The caller may pass null for the distance; writes then go to a local.
    std::uint64_t& dist = distance ? *distance : ignored;
    // Tested before the empty text, so two empty strings give {0, 0} rather than notFound.
    if (n == 0) {
        dist = 0;
        return {0, 0};
    }
    if (m == 0) {
        dist = n;
        return {PhraseRange::notFound, 0};
    }
    const QChar* p = pattern.constData();
    const QChar* t = text.constData();
    // Two rows of distances and of start positions; row i-1 in prev, row i in cur.
    std::vector<std::size_t> prevD(m + 1), curD(m + 1), prevS(m + 1), curS(m + 1);
    for (std::size_t j = 0; j <= m; ++j) {
        // Row 0 costs nothing at any column: this lets a match begin anywhere in the text instead
        // of at its start.
        prevD[j] = 0;
        prevS[j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        // Column 0 has no text to match, so i pattern units cost i edits. It must be set for each
        // row, since the swapped-in buffer holds older values.
        curD[0] = i;
        curS[0] = 0;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t diag = prevD[j - 1] + (p[i - 1] == t[j - 1] ? 0 : 1);
            const std::size_t up = prevD[j] + 1;
            const std::size_t left = curD[j - 1] + 1;
            // A tie with the diagonal goes to the diagonal, and a tie between the other two goes
            // to left. This decides which start position is carried on, and so the reported range.
            if (up < diag || left < diag) {
                if (up < left) {
                    curD[j] = up;
                    curS[j] = prevS[j];
                } else {
                    curD[j] = left;
                    curS[j] = curS[j - 1];
                }
            } else {
                curD[j] = diag;
                curS[j] = prevS[j - 1];
            }
        }
        std::swap(prevD, curD);
        std::swap(prevS, curS);
    }
    // prev now holds row n.
    std::size_t end = 0;
    // Starting at n with a strict comparison means a range must beat matching nothing, and the
    // earliest end wins. In "say hello", "hel" ends at 7 with distance 1; "hell" ends at 8 with
    // the same distance and is passed over.
    std::size_t best = n;
    for (std::size_t j = 1; j <= m; ++j)
        if (prevD[j] < best) {
            best = prevD[j];
            end = j;
        }
    // end == 0 means that no column beat n: the result is the empty range {0, 0} with distance n.
    const std::size_t start = end == 0 ? 0 : prevS[end];
    dist = end == 0 ? n : best;
    return {std::uint64_t(start), std::uint64_t(end - start)};
}
