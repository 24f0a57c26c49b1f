#pragma once
// Marks what the KXParameter shared library exports.
#define KXPARAMETER_EXPORT __attribute__((visibility("default")))
