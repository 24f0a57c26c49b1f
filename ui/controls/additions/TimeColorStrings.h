#pragma once
// Conversions between values and the text users type and read: SMPTE timecode and musical clock
// positions, colours as "r g b a" or hexadecimal text, SHA-1 digests, base64 text, and names made
// unique or reduced to their common base. Pure functions; any thread. Null QString / invalid
// QColor is "no result".
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantList>

// --- timecode ("HH:MM:SS:FF"; a negative time gets "-"; fps <= 0 counts as 30)
QString smpteStringForTimeInSeconds(double seconds, double fps);          // nearest frame, from 0
QString smpteStringForTimeInSecondsForCSV(double seconds, double fps);    // the same
QString smpteStringForMovieTimeInSeconds(double seconds, double fps);     // truncated, from 1
QString truncatedSMPTEStringForTimeInSeconds(double seconds, double fps); // "MM:SS:FF", "SS:FF"
double timeInSecondsForSMPTEString(const QString& text, double fps);      // 0 when unreadable

// --- musical clock "measure:division:subdivision"
QString clockStringForTimeInMeasures(double measures, int divisions, int subDivisions);        // from 1
QString clockOffsetStringForTimeInMeasures(double measures, int divisions, int subDivisions);  // from 0
// Any run of non-digits separates; the last three numbers count. 0 when unreadable or when
// divisions or subdivisions are below 1.
double timeInMeasuresForClockString(const QString& text, int divisions, int subDivisions);
double offsetTimeInMeasuresForClockString(const QString& text, int divisions, int subDivisions);

// --- colour text
// "0.50 0.25 1.00" (and alpha); null for an invalid colour.
QString stringForRGBColor(const QColor& color, bool includeAlpha);
// Three or four unsigned numbers anywhere in the text; alpha 1 when absent.
QColor colorFromRGBString(const QString& text);
// "#RRGGBB", "#RRGGBBAA", "0xRRGGBB" or "0xRRGGBBAA" as a device-RGB colour.
QColor rgbaColorFrom8BPCHexContents(const QString& text);

// --- digests and encodings
QString sha1DigestString(const QString& string);     // 40 lower-case hex digits of the UTF-8 bytes
QString clearedWhitespaces(const QString& string);   // the same digest text (kept for its callers)
QString decodeBase64String(const QString& string);   // strict base64 of UTF-8 text; null on failure

// --- names and comparisons
// The base, or "base 2", "base 3" … whichever is first not among the strings (other values
// never block a name); null for a null base.
QString uniqueStringWithBase(const QString& base, const QVariantList& amongStrings);
// The common base of a list of values ("Cue 1", "Cue 2" -> "Cue"); null when there is none.
QString patternForArrayOfStrings(const QStringList& strings);
// Edit distance (insertions, deletions, substitutions, adjacent transpositions) of the trimmed,
// lower-cased strings; 0 when either is then empty; -1 for a null other.
float fuzzyCompareString(const QString& string, const QString& other);
