#pragma once
// Display names of the codecs a movie's tracks use, looked up from a format's four-character
// media subtype ("avc1", "HapY", "lpcm"). The text is trimmed of white space and compared without
// case, in table order; a text no row knows gives "Unrecognized (<text>)". Pure functions, any thread.
#include <QString>

QString PLVideoCodecNameForSubtype(const QString& subtype);
QString PLAudioCodecNameForSubtype(const QString& subtype);
// The four bytes of a code, most significant first, as characters ("%c%c%c%c": a zero byte
// ends the text), trimmed.
QString PLFourCharText(quint32 code);
