#pragma once
// The clip grid's search field as a filter of the shown page's clips. Pure, any thread.
#include "media/library/PLFile.h"

#include <QString>

namespace MBGridSearch {

// The filter for a search text: none for ":hybrid:=", ":histogram:=", ":features:=" texts, all
// for an empty text, else name or description containing it or a keyword equal to it (case and
// diacritics ignored; the text is matched literally).
PLFilePredicate filterForText(const QString& text);

} // namespace MBGridSearch
