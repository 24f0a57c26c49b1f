#pragma once
// Text from outside (OSC addresses and type strings, port and device names, names and paths read
// from stored data, a library's messages) made safe to put in a log line: at most `maxChars`
// characters, the last of them "…" when it was cut, and control characters written as escapes
// ("\n", "\t", "\x1b", "\u202e") so that a name can neither break a line in two nor fake one nor
// turn the terminal's text around. A cut never splits an escape or a surrogate pair. Any thread.
//
//     PLLog("\t\terr: refused node name \"%s\"", PLLogBounded(name).constData());
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdarg>

inline constexpr qsizetype kPLLogBoundedChars = 120;
inline constexpr qsizetype kPLLogBoundedPathChars = 400;   // for paths, which are longer and worth reading whole

// UTF-8, ready for "%s".
QByteArray PLLogBounded(const QString& text, qsizetype maxChars = kPLLogBoundedChars);
inline QByteArray PLLogBoundedPath(const QString& path) { return PLLogBounded(path, kPLLogBoundedPathChars); }
// The same for UTF-8 bytes (invalid sequences become U+FFFD).
QByteArray PLLogBoundedUtf8(QByteArrayView utf8, qsizetype maxChars = kPLLogBoundedChars);
// A C library's printf-style message (a log callback's format and arguments), formatted into a
// bounded buffer, its trailing line break dropped, then bounded as above.
QByteArray PLLogBoundedFormat(const char* format, va_list args, qsizetype maxChars = kPLLogBoundedChars);
