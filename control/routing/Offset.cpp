/*
 * Constructs the offset whose sum stays unshaped, under its object name.
 */
#include "control/routing/Offset.h"

Offset::Offset() : OffsetBase(QString::fromUtf8(kObjectName)) {}
