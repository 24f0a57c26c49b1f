#include "libs/parameter/KXParameterVersion.h"

// The string is in the what(1) form that generic versioning tools search for.
extern "C" {
const double KXParameterVersionNumber = 1.0;
const unsigned char KXParameterVersionString[] =
    "@(#)PROGRAM:KXParameter  PROJECT:KXParameter-1\n";
}
