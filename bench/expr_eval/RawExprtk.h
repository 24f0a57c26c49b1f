#pragma once
// The baseline: ExprTk used directly, one symbol table holding x and the constants.
#include <cstddef>
#include <string>
#include <vector>

// Compiles text with x bound to a plain double, then evaluates it iterations times, x taking the
// inputs in turn. Returns the seconds spent evaluating (negative when the text did not compile);
// checksum receives the sum of the results.
double rawExprtkRun(const std::string& text, const std::vector<double>& inputs, std::size_t iterations,
                    double& checksum);
