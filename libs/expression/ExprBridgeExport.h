#pragma once
// Marks what the ExprBridge shared library exports.
#define EXPRBRIDGE_EXPORT __attribute__((visibility("default")))
