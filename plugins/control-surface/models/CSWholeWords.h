#pragma once
// Carrying a variable rename into an expression text: every occurrence of `from` that stands as a
// whole word (not inside a longer name: "fader" in "fader*2", not in "fader2" or "my_fader")
// becomes `to`. Name characters are letters, digits and '_'. Any thread.
#include <QString>

QString csReplacingWholeWord(const QString& text, const QString& from, const QString& to);
