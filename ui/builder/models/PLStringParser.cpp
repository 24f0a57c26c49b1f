/*
 * Cuts a text into characters, words, sentences or lines and walks through them. The setters for
 * text, mode and range end in parseBy(0), which fits _currentRange to the piece at its location;
 * parseBy(n) then moves n pieces and deals with the ends according to the loop mode. Either way
 * the piece is published through setCurrentString. The read-write lock covers _currentString
 * alone, so other threads may read the piece, while the remaining fields rely on their callers not
 * overlapping.
 */
#include "ui/builder/models/PLStringParser.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace {
// Stands for a location past any text. parseBy puts it in place of a negative location and turns
// it back into 0 at the end if no mode has replaced it.
constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

// A tab is not in the set, so two words joined by a tab count as one.
bool isWhitespace(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }
bool isPunctuation(char16_t c)
{
    return c == u'.' || c == u',' || c == u'?' || c == u'!' || c == u';' || c == u':';
}
bool isWordDelimiter(char16_t c) { return isWhitespace(c) || isPunctuation(c); }
// Comma and colon end a word but not a sentence. Each character here is also a word delimiter,
// which findSentenceAround relies on.
bool isSentenceEnd(char16_t c)
{
    return c == u'\n' || c == u'.' || c == u'\r' || c == u'?' || c == u'!' || c == u';';
}
bool isSentenceBackSkip(char16_t c) { return isSentenceEnd(c) || c == u' '; }
bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// Both operands are non-negative; a sum past the top stays at the top (it is past any text).
qint64 addSaturated(qint64 a, qint64 b) { return a > kNotFound - b ? kNotFound : a + b; }

// An end before the start gives length 0, not a negative one.
PLStringRange rangeFrom(qint64 start, qint64 end) { return {start, std::max(end, start) - start}; }

// The last character of the word at or before the index (-1 when none), in a non-empty text.
qint64 wordEndBefore(const QString& s, qint64 index)
{
    qint64 p = std::clamp<qint64>(index, 0, s.size() - 1);
    while (p >= 0 && isWordDelimiter(s[p].unicode()))
        --p;
    return p;
}

// The first non-delimiter from the index on, stopping at the last character.
qint64 skipDelimitersAfter(const QString& s, qint64 index)
{
    qint64 p = std::max<qint64>(index, 0);
    // Stops on the last character even if that is a delimiter, so the result is a valid index in a
    // non-empty text.
    while (p < s.size() - 1 && isWordDelimiter(s[p].unicode()))
        ++p;
    return p;
}

// Expects p on a character of the word, or -1, which gives 0.
qint64 wordStartBefore(const QString& s, qint64 p)
{
    while (p >= 0 && !isWordDelimiter(s[p].unicode()))
        --p;
    return p + 1;
}
// The word at or before the index: with one trailing punctuation mark, or padded with every
// delimiter up to the next word.
PLStringRange wordAround(const QString& s, qint64 index, bool padded)
{
    const qint64 L = s.size();
    if (L == 0)
        return {0, 0};
    const qint64 p = wordEndBefore(s, index);
    const qint64 start = wordStartBefore(s, p);
    // Beginning at 1 when p is 0 or -1 takes the first character unseen, so a non-empty text gives
    // a piece of at least one character even where no word precedes the index.
    qint64 e = std::max<qint64>(p, 1);
    bool inPadding = false;
    while (e < L) {
        const char16_t c = s[e].unicode();
        if (!padded) {
            if (isWhitespace(c))
                break;
            ++e;
            if (isPunctuation(c))
                break;
        } else {
            const bool delimiter = isWordDelimiter(c);
            // The first non-delimiter after the padding began is the start of the next word and
            // stays out.
            if (inPadding && !delimiter)
                break;
            inPadding = inPadding || delimiter;
            ++e;
        }
    }
    return rangeFrom(start, e);
}
} // namespace

PLStringParser::PLStringParser()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setpshared(&attr, PTHREAD_PROCESS_PRIVATE);
    pthread_rwlock_init(&_rwlock, &attr);
    // The attributes matter during init alone; destroying them leaves the lock as it is.
    pthread_rwlockattr_destroy(&attr);
}

PLStringParser::~PLStringParser() { pthread_rwlock_destroy(&_rwlock); }

void PLStringParser::setOriginalString(const QString& string)
{
    _originalString = string;
    // A location that still fits is kept, so replacing the text while at 5 stays around character
    // 5; otherwise reading starts over.
    if (_currentRange.location < 0 || _currentRange.location >= _originalString.size())
        _currentRange = {0, 1};
    parseBy(0);
}

void PLStringParser::setParseMode(qint64 mode)
{
    _parseMode = mode;
    parseBy(0);
}

void PLStringParser::setLoopMode(qint64 mode) { _loopMode = mode; }

void PLStringParser::setCurrentRange(PLStringRange range)
{
    // The length of 1 lasts just in modes that parseBy does not know; the others work out their
    // own length from the location.
    _currentRange = {range.location, range.length == 0 ? 1 : range.length};
    parseBy(0);
}

// Takes the write lock itself, so it must not be called with the lock held.
void PLStringParser::setCurrentString(const QString& string)
{
    wrlock();
    _currentString = string;
    unlock();
}

QString PLStringParser::currentString() const
{
    rdlock();
    QString copy = _currentString;
    unlock();
    return copy;
}

// Tries again until it gets the lock, giving up the processor between attempts. The lock is not
// re-entrant in this use: a thread asking to read while it holds the write lock would spin
// forever.
void PLStringParser::rdlock() const
{
    while (pthread_rwlock_tryrdlock(&_rwlock) != 0)
        std::this_thread::yield();
}

void PLStringParser::wrlock() const
{
    while (pthread_rwlock_trywrlock(&_rwlock) != 0)
        std::this_thread::yield();
}

void PLStringParser::unlock() const { pthread_rwlock_unlock(&_rwlock); }

// --- words

PLStringRange PLStringParser::findWordAround(qint64 index) const
{
    return wordAround(_originalString, index, false);
}

PLStringRange PLStringParser::findWordWithPaddingAround(qint64 index) const
{
    return wordAround(_originalString, index, true);
}

// In "Hi, you" an index of 3 walks back over the space and the comma to 1 and gives "Hi,". Below 2
// the walk is left to findWordAround, which also pulls an index past the end back to the last
// character.
PLStringRange PLStringParser::findPrevWord(qint64 index) const
{
    const QString& s = _originalString;
    if (s.isEmpty())
        return {0, 0};
    qint64 p = std::max<qint64>(index, 0);
    if (index >= 2) {
        while (p < s.size() && isWordDelimiter(s[p].unicode())) {
            if (--p <= 1)
                break;
        }
    }
    return findWordAround(p);
}

// When nothing but delimiters follows, the skip ends on the last one and findWordAround goes back
// from there, so the last word is returned again.
PLStringRange PLStringParser::findNextWord(qint64 index) const
{
    const QString& s = _originalString;
    if (s.isEmpty())
        return {0, 0};
    return findWordAround(skipDelimitersAfter(s, index));
}

// --- sentences

PLStringRange PLStringParser::findSentenceAround(qint64 index) const
{
    const QString& s = _originalString;
    const qint64 L = s.size();
    if (L == 0)
        return {0, 0};
    // Any index past the end gives the same empty piece past the end, without overflowing below.
    qint64 p = std::clamp<qint64>(index, 0, L);
    if (p < L) {
        while (p >= 0 && !isSentenceEnd(s[p].unicode()))
            --p;
    }
    ++p;
    while (p < L && isWordDelimiter(s[p].unicode()))
        ++p;
    const qint64 start = std::max<qint64>(p, 0);
    qint64 e = std::max<qint64>(p, 1);
    bool trailing = false;
    while (e < L) {
        const char16_t c = s[e].unicode();
        if (!trailing && isSentenceEnd(c))
            trailing = true;
        else if (!trailing || isWordDelimiter(c))
            ++e;
        else
            break;
    }
    // e passes L just for an index at or past the end. The start is then L + 1, and rangeFrom
    // makes the length 0.
    return rangeFrom(start, e > L ? L - 1 : e);
}

// Because an end mark counts towards the following sentence, the walk must go beyond such marks
// and spaces. In "Hi. Yes! No" index 8 passes the space, the mark and the "s", stops at 5 and
// gives "Yes! ".
PLStringRange PLStringParser::findPrevSentence(qint64 index) const
{
    const QString& s = _originalString;
    if (s.isEmpty())
        return {0, 1};
    qint64 p = std::max<qint64>(index, 0);
    if (index >= 2) {
        while (p < s.size()) {
            const qint64 looked = p--;
            // The character looked at has already been stepped over when the loop ends, and the
            // stop at 2 keeps p from going below 1.
            if (!isSentenceBackSkip(s[looked].unicode()) || looked <= 2)
                break;
        }
    }
    return findSentenceAround(p);
}

PLStringRange PLStringParser::findNextSentence(qint64 index) const
{
    const QString& s = _originalString;
    const qint64 L = s.size();
    if (L == 0)
        return {0, 1};
    qint64 p = skipDelimitersAfter(s, index);
    // The last character may be an end mark, from which findSentenceAround would give an empty
    // piece. In "Hi." index 2 becomes 1 and gives the whole sentence.
    if (p >= L - 1)
        --p;
    return findSentenceAround(p);
}

// --- lines

PLStringRange PLStringParser::findLineAround(qint64 index) const
{
    const QString& s = _originalString;
    const qint64 L = s.size();
    if (index < 0 || index >= L)
        return {0, 1};
    // The line feed of a CR LF pair belongs to the line its carriage return ends.
    qint64 at = index;
    if (at > 0 && s[at] == u'\n' && s[at - 1] == u'\r')
        --at;
    qint64 start = at;
    while (start > 0 && !isLineTerminator(s[start - 1].unicode()))
        --start;
    qint64 contentsEnd = at;
    while (contentsEnd < L && !isLineTerminator(s[contentsEnd].unicode()))
        ++contentsEnd;
    return {start, contentsEnd - start};
}

// --- stepping

PLStringRange PLStringParser::findPrevPiece(qint64 index) const
{
    switch (_parseMode) {
    case ParseByWord: return findPrevWord(index);
    case ParseBySentence: return findPrevSentence(index);
    default: return findPrevLine(index);
    }
}

PLStringRange PLStringParser::findNextPiece(qint64 index) const
{
    switch (_parseMode) {
    case ParseByWord: return findNextWord(index);
    case ParseBySentence: return findNextSentence(index);
    default: return findNextLine(index);
    }
}

// First fits the range to the mode, then takes the steps one by one, and last trims the range to
// the text and publishes it. With n = 0 just the fitting and publishing happen, so "Hi, you" at 0
// in word mode publishes "Hi, ".
void PLStringParser::parseBy(qint64 n)
{
    const QString& s = _originalString;
    const qint64 L = s.size();
    // An empty text has no piece: the range and the published string stay as they were.
    if (L == 0)
        return;
    PLStringRange& r = _currentRange;
    if (r.location < 0)
        r.location = kNotFound;

    switch (_parseMode) {
    case ParseByCharacter: r.length = 1; break;
    // The padded form reaches up to the next word, so the first step forward begins right on it:
    // from {0, 4} in "Hi, you" it looks at 4.
    case ParseByWord: r = findWordWithPaddingAround(r.location); break;
    case ParseBySentence: r = findSentenceAround(r.location); break;
    case ParseByLine: r = findLineAround(r.location); break;
    default: break;
    }

    const bool forwards = n > 0;
    const bool pieceMode = _parseMode >= ParseByWord && _parseMode <= ParseByLine;
    // Counting in unsigned gives the size of n even for the lowest qint64, whose negation would
    // overflow.
    for (quint64 left = n < 0 ? 0 - quint64(n) : quint64(n); left > 0; --left) {
        bool hit = false;
        if (_parseMode == ParseByCharacter) {
            if (!forwards) {
                // Going back hits the end when already at 0, before the move. Going forward hits
                // it once the new location has left the text: with 3 characters, the step from 2
                // to 3.
                hit = r.location == 0;
                r.location = std::max<qint64>(r.location - 1, 0);
                r.length = 1;
            } else {
                r.location = addSaturated(r.location, 1);
                hit = r.location >= L;
            }
        } else if (pieceMode) {
            if (!forwards) {
                // The character just before the piece belongs to the previous one or to the
                // delimiters after it, which the search skips.
                const qint64 k = r.location - 1;
                hit = k < 0;
                if (!hit)
                    r = findPrevPiece(k);
            } else {
                qint64 k = addSaturated(r.location, std::max<qint64>(r.length, 0));
                if (_parseMode == ParseByLine) {
                    // A line's range ends before its terminator, so one more character has to be
                    // passed.
                    k = addSaturated(k, 1);
                    // Step over the whole CR LF terminator, or the step would stay on this line.
                    if (k < L && s[k] == u'\n' && s[k - 1] == u'\r')
                        ++k;
                }
                hit = k >= L;
                if (!hit)
                    r = findNextPiece(k);
            }
        }
        if (!hit)
            continue;
        // Any loop mode but "loop" stops at the ends.
        const bool loop = _loopMode == Loop;
        _playingFwd = !loop;
        // Forward without looping stays at the last character and backward at the first; looping
        // swaps the two. The remaining steps go on from there: with 3 characters in character
        // mode, two steps forward from 2 go to 0 and then 1.
        const qint64 target = (forwards != loop) ? L - 1 : 0;
        if (_parseMode == ParseByCharacter)
            r = {target, 1};
        else
            r = forwards ? findNextPiece(target) : findPrevPiece(target);
    }

    if (r.location == kNotFound)
        r.location = 0;
    else if (r.location > L)
        r.location = L - 1;
    if (r.length < 0 || addSaturated(r.location, r.length) > L)
        r.length = r.location <= L ? L - r.location : 0;

    // A piece without characters, such as an empty line, is published as one space.
    setCurrentString(r.length == 0 ? QStringLiteral(" ") : s.mid(r.location, r.length));
}
