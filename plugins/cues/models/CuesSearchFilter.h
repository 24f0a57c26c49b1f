#pragma once
// The outline's search: which top-level cues a search text keeps. A cue stays when its name,
// target or note holds the text, or its value answers it (a number for float and index cues,
// yes/true/on or no/false/off for switches, the file name of a media cue, the text of a string
// cue, "-" for events); a group stays when one of its cues does. Pure; any thread.
#include "plugins/cues/models/CueValue.h"

#include <QList>
#include <QString>

class CuesSearchFilter {
public:
    // The cues kept, in their order; all of them for an empty text.
    static QList<CueValue::Ptr> filter(const QList<CueValue::Ptr>& cues, const QString& text);
};
