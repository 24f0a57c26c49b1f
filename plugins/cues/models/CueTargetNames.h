#pragma once
// How a cue names its target: names from files, typing and remote servers match literally,
// ignoring case and diacritics ("Clip (A)", "Float.*" and "[" are plain text). Pure; any thread.
#include <QString>

class CueTargetNames {
public:
    // The form two names are compared by: decomposed, marks dropped, case folded.
    static QString key(const QString& name);
    // Whether two non-empty names name one target.
    static bool match(const QString& a, const QString& b);
};
