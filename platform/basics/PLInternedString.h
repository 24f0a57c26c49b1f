#pragma once
// One lasting copy of each text given: a reader on the render thread that holds a copy of a
// published name never frees its text when the name changes. For the few names an item ever has
// (layer names, blend recipes); every text given stays until the process ends.

#include <QString>

QString PLInternedString(const QString& text);
