#pragma once
// Version symbols of the library, looked up by name by tools and loaders.
#include "libs/parameter/KXParameterExport.h"

extern "C" {
KXPARAMETER_EXPORT extern const double KXParameterVersionNumber;
KXPARAMETER_EXPORT extern const unsigned char KXParameterVersionString[];
}
