#pragma once
// The string operations every subsystem uses to recognise and rewrite its names: input keys of
// hosted compositions (which control the UI builder makes), regular expressions, paths, addresses
// of the application-wide OSC address space and small string operations. Pure functions; any
// thread. A null QString is "no result". The key normalisation of the dedicated sources lives
// with them (stringByNormalizingAsDedicatedSourceKey, control/input/M5DedicatedSources.h).
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// --- dedicated sources
// True for the eight top-level source categories ("MIDI", "Key", "Button", "Dedicated MIDI",
// "OSC", "Dedicated OSC", "DMX", "Dedicated DMX"), compared case-sensitively.
bool collidesWithDedicatedDS(const QString& key);

// --- input-key naming protocol of compositions
// Case-insensitive containment with a minimum key length.
bool denotesBPMInput(const QString& key);         // "MirxBPM"
bool denotesLogSliderInput(const QString& key);   // "LogSlider"
bool denotesMeasPosInput(const QString& key);     // "MeasurePosition", "Measure Position", "Measure_Position"
bool denotesXYPointInput(const QString& key);     // "XY" (so "proxy" too)
bool denotesRectInput(const QString& key);        // "RECT"
bool denotesFontMenu(const QString& key);         // "FontMenu"
// "layerFilePath" in any letter case, nothing around it.
bool denotesFXFilePathInput(const QString& key);
// Case-sensitive suffixes whose first occurrence ends the key: "_X", "_Y", "_Z", "_KeltStruct",
// "_DMX" ("_DMX" alone counts, "_X" alone does not).
bool denotesXPointInput(const QString& key);
bool denotesYPointInput(const QString& key);
bool denotesZPointInput(const QString& key);
bool denotesKeltStruct(const QString& key);
bool denotesDMXUniverseInput(const QString& key);
// "<name> MultiButton <n>x<m>" (or MultiSlider), any case, at least 15 characters.
bool denotesMultiButtonStruct(const QString& key);
bool denotesMultiSliderStruct(const QString& key);
// The key before the first "_X" ("_Y", "_Z"); null without it or for keys under 3 characters.
QString stringByDeletingXPointProtocol(const QString& key);
QString stringByDeletingYPointProtocol(const QString& key);
QString stringByDeletingZPointProtocol(const QString& key);
// The name before the grid protocol, or the whole key when that name is empty; null for keys
// that are not grid keys.
QString stringByDeletingMultiButtonProtocol(const QString& key);
QString stringByDeletingMultiSliderProtocol(const QString& key);

// --- regular expressions (PCRE2 through QRegularExpression)
// False for a null or invalid pattern.
bool isMatchedByRegex(const QString& string, const QString& pattern);
// The string itself, then groups 1..n of the first match (groups that took no part are
// skipped), or for a pattern without groups the text of every match. Empty ("null") for a null
// or invalid pattern, a string under 2 characters, no match, or fewer than 2 elements.
QStringList captureComponentsMatchedByRegex(const QString& string, const QString& pattern,
                                            QRegularExpression::PatternOptions options = {});
// The pieces between matches (empty pieces where a match touches an end); the string alone when
// nothing matches; empty ("null") for a null or invalid pattern.
QStringList componentsSeparatedByRegex(const QString& string, const QString& pattern);

// --- paths
QString trimExtraSlashFromEnd(const QString& path);   // one trailing "/" goes
QString startsWithSlash(const QString& path);         // "/" in front unless there is one
// The target relative to the file at `from` ("./c/d.png", "../b/d.png"); null when they are equal.
QString relativePathTo(const QString& from, const QString& target);
// "/" is a component of its own at the start; repeated slashes and a trailing one give none.
QStringList mutablePathComponents(const QString& path);
// -1, 0 or 1 (ascending, same, descending), for sorting paths. The date form logs unreadable files.
int filePathModDateSortMethod(const QString& path, const QString& other);
int filePathNameSortMethod(const QString& path, const QString& other);

// --- OSC addresses
// The string without its leading and trailing slashes.
QString trimFirstAndLastSlashes(const QString& string);
QString stringByDeletingFirstAndLastSlashes(const QString& address);   // one of each; null for ""
QString stringByDeletingFirstPathComponent(const QString& address);
QString stringByDeletingAllButFirstTwoPathComponents(const QString& address);
// Equal, or below it ("/a/b/c" is below "/a/b", "/a/bc" is not).
bool isEqualToOrBelowOSCAddress(const QString& address, const QString& other);
// A value-reference key "<address>_<index>": the sanitised address and the index. The outputs
// are set only when the answer is true.
bool M5OSCQueryNodeValueRefParseOSCAddress(const QString& key, QString* outAddress, int* outIndex);
// The key moved from oldAddress to newAddress when its address is that address or below it; else null.
QString M5OSCQueryNodeValueRefKeyByRenamingAddressFrom(const QString& key, const QString& oldAddress,
                                                       const QString& newAddress);
// The addresses from first to last when they differ only in their last one or two numbers
// (whole numbers: "/x/8" to "/x/12" gives five). With two numbers the first runs innermost.
// Empty ("null") when they do not pair up or the range exceeds kMaxInterimAddresses.
// With maxCount 0 or more only the first maxCount are built, however long the range (callers
// that fill a known number of targets need no more).
inline constexpr qsizetype kMaxInterimAddresses = 16384;
QStringList calculateInterimAddresses(const QString& startingAt, const QString& endingAt, qsizetype maxCount = -1);

// --- small operations
// The string without its leading run of spaces and tabs (newlines stay); an all-blank string
// gives the empty string. Menus compare indented titles in this form.
QString stringByDeletingPrependedWhitespaces(const QString& string);
QString stringByPrependingString(const QString& string, const QString& prefix);
bool startsWithString(const QString& string, const QString& prefix);   // false for an empty prefix
struct PLStringRange {
    qsizetype location = 0;
    qsizetype length = 0;
};
PLStringRange range(const QString& string);
QString lastChar(const QString& string);   // the last UTF-16 unit; null for ""
