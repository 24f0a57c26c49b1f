#pragma once
// Whether and how well a short search pattern matches a text, as search boxes over names need:
// the pattern's bytes must occur in the text in order; matches at the text's start, at word
// starts (after "_" or a blank, or a camel-case capital) and in runs score higher, skipped bytes
// lower. Works on UTF-8 bytes with ASCII case folding, so accented letters only match
// themselves. Pure functions; any thread.
#include <QString>
#include <QStringList>

// Every pattern byte in the text, in order, ignoring ASCII case. An empty pattern matches;
// a null one does not.
bool isFuzzyMatchForPattern(const QString& text, const QString& pattern);
// The best score of the pattern in the text, or -100 for no match or an empty pattern. The search
// gives up after ten recursive calls per text, so long texts stay cheap.
int fuzzyMatchForPattern(const QString& text, const QString& pattern);
// The distinct strings that the pattern matches, the lowest score first and the best last.
QStringList fuzzyMatchAgainstArrayOfStrings(const QString& pattern, const QStringList& strings);
