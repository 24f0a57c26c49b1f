#pragma once
// The baseline: ExprTk used directly, one symbol table holding VAL and the constants.
#include <cstddef>
#include <string>
#include <vector>

// How much of one evaluation a timed loop does; each adds to the one before, the same on both sides.
enum class EvalStep {
    Evaluate,  // evaluate with the input left as it is, dropping the result
    Read,      // and add the result to a sum
    Bind,      // and set the input first, taking the inputs in turn (the whole evaluation)
};

// Compiles text with VAL bound to a plain double, then runs iterations times what step says.
// Returns the seconds spent (negative when the text did not compile); checksum receives the sum
// of the results.
double rawExprtkRun(const std::string& text, const std::vector<double>& inputs, std::size_t iterations,
                    EvalStep step, double& checksum);
