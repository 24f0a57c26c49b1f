#pragma once
// The fifteen value modifiers by name: the names stored in snapshots ("className") and in the
// asset library, with each kind's object name, display name, description and maker. Stored names
// become objects only through this table.
// Any thread; the table is constant.
#include "control/routing/NumFXObject.h"

#include <QString>

#include <span>

struct NumFXClassInfo {
    const char* className;
    const char* objectName;
    const char* fxName;
    const char* objectDescription;
    NumFXObject::Ptr (*create)();
};

// In the order of the class names.
std::span<const NumFXClassInfo> NumFXClassTable();
// Exact names only; null for any other name.
const NumFXClassInfo* NumFXClassInfoNamed(const QString& className);

// The allow-list for names read from stored data: the maker of one of the fifteen kinds (letter
// case counts); null for a null name; any other name is logged and answers null.
using NumFXFactory = NumFXObject::Ptr (*)();
NumFXFactory SafeNumFXClassFromString(const QString& name);
