#pragma once
// Told by an ExprtkExpression after each change of its text, on the thread that changed it.
#include "libs/expression/ExprBridgeExport.h"

class ExprtkExpression;

class EXPRBRIDGE_EXPORT ExprtkExpressionDelegate {
public:
    virtual ~ExprtkExpressionDelegate() = default;
    // Called whether or not the new text compiled.
    virtual void expressionChanged(ExprtkExpression* expression) = 0;
};
