#pragma once
// Makes any text usable as an absolute OSC address in this program:
// - control characters are removed;
// - the characters that OSC gives a meaning to and that no name here may carry, # * , ? { },
//   each become "_" (so a typed "*" can never act as a pattern);
// - "/" separates components: repeated slashes collapse and a trailing slash goes;
// - the result starts with "/".
// Blanks, "[" and "]" stay: node names such as "ch. 1" and "ctrl [7]" carry them. A valid path
// comes back unchanged. A null string gives a null string, text with nothing usable left gives
// an empty string, and text of only slashes gives "/". Any thread.
#include <QString>

QString stringBySanitizingForOSCPath(const QString& text);
