#pragma once
// The ExprBridge library: its version symbols and its one class.
#include "libs/expression/ExprBridgeExport.h"
#include "libs/expression/ExprtkExpression.h"

extern "C" {
EXPRBRIDGE_EXPORT extern const double ExprBridgeVersionNumber;
EXPRBRIDGE_EXPORT extern const unsigned char ExprBridgeVersionString[];
}
