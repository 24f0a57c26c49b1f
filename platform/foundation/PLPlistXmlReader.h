#pragma once
// Reads XML property lists into QVariant trees. Used by PLPropertyList instead of libplist's XML
// parser, whose dictionaries take time quadratic in their size (a hostile file could stall the
// program for hours); this one is linear, and caps nesting and the number of values.
// Any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QVariant>

namespace PLPlistXmlReader {

// The tree, or an invalid QVariant and *error (domain "PLPropertyList").
QVariant read(const QByteArray& bytes, PLError* error);

} // namespace PLPlistXmlReader
