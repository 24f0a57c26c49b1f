#pragma once
// One text and one current piece of it (a character, word, sentence or line), stepped through the
// text forwards or backwards, stopping at the ends or wrapping round. The file element drives it.
// Positions and lengths count UTF-16 code units. Text, modes and range are changed on the main
// thread only; the current piece may be read from any thread (currentString()).
#include "ui/controls/additions/StringAdditions.h"

#include <QString>

#include <pthread.h>

class PLStringParser {
public:
    enum ParseMode : qint64 { ParseByCharacter = 0, ParseByWord = 1, ParseBySentence = 2, ParseByLine = 3 };
    enum LoopMode : qint64 { NoLoop = 0, Loop = 1 };

    PLStringParser();
    ~PLStringParser();
    PLStringParser(const PLStringParser&) = delete;
    PLStringParser& operator=(const PLStringParser&) = delete;

    // Keeps the current location when it lies inside the new text, else starts at (0, 1); re-fits.
    void setOriginalString(const QString& string);
    QString originalString() const { return _originalString; }
    void setParseMode(qint64 mode);   // re-fits the current piece
    qint64 parseMode() const { return _parseMode; }
    void setLoopMode(qint64 mode);   // affects later steps only
    qint64 loopMode() const { return _loopMode; }
    // A length of 0 is taken as 1; re-fits. A negative location means "none", like the not-found
    // marker, and ends up at 0.
    void setCurrentRange(PLStringRange range);
    PLStringRange currentRange() const { return _currentRange; }
    bool playingFwd() const { return _playingFwd; }

    void setCurrentString(const QString& string);
    QString currentString() const;   // a copy of the current piece; null before any piece was made

    // Moves the current piece by n pieces of the parse mode (negative: backwards); 0 re-fits it.
    void parseBy(qint64 n);

    // Finders: a range of the text around / before / after an index, without changing the parser.
    PLStringRange findWordAround(qint64 index) const;   // the word and at most one punctuation mark
    PLStringRange findWordWithPaddingAround(qint64 index) const;   // ... and every delimiter after it
    PLStringRange findPrevWord(qint64 index) const;
    PLStringRange findNextWord(qint64 index) const;
    PLStringRange findSentenceAround(qint64 index) const;
    PLStringRange findPrevSentence(qint64 index) const;
    PLStringRange findNextSentence(qint64 index) const;
    // The line holding the character at the index, without its terminator; (0, 1) outside the text.
    PLStringRange findLineAround(qint64 index) const;
    PLStringRange findPrevLine(qint64 index) const { return findLineAround(index); }
    PLStringRange findNextLine(qint64 index) const { return findLineAround(index); }

    // Take and release the lock of the current string (spinning, yielding while it is busy).
    void rdlock() const;
    void wrlock() const;
    void unlock() const;

private:
    PLStringRange findPrevPiece(qint64 index) const;
    PLStringRange findNextPiece(qint64 index) const;

    qint64 _parseMode = ParseByCharacter;
    qint64 _loopMode = Loop;
    bool _playingFwd = true;
    QString _originalString;
    QString _currentString;
    PLStringRange _currentRange;
    mutable pthread_rwlock_t _rwlock;
};
