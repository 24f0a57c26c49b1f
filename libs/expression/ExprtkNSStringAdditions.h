#pragma once
// Text helpers of the library, used to read ExprTk's diagnostics. Private to the library.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>

// The text itself followed by groups 1 to n of the first match of pattern, or, for a pattern
// without groups, by the text of every match; empty when the pattern is empty or invalid, the
// text is shorter than two characters or nothing matches.
__attribute__((visibility("hidden"))) QStringList captureComponentsMatchedByRegex(
    const QString& text, const QString& pattern);
__attribute__((visibility("hidden"))) QStringList captureComponentsMatchedByRegex(
    const QString& text, const QString& pattern, QRegularExpression::PatternOptions options);

// Bytes from ExprTk as text: UTF-8 when valid, else ISO Latin 1; "" for no bytes.
__attribute__((visibility("hidden"))) QString ExprtkNSStringFromStdString(const std::string& bytes);

__attribute__((visibility("hidden"))) bool ExprtkIsValidUTF8(const std::string& bytes);
