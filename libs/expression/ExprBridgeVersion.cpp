#include "libs/expression/ExprBridge.h"

// Version symbols; the string is in the what(1) form of generic versioning tools.
extern "C" {
const double ExprBridgeVersionNumber = 1.0;
const unsigned char ExprBridgeVersionString[] = "@(#)PROGRAM:ExprBridge  PROJECT:ExprBridge-1\n";
}
