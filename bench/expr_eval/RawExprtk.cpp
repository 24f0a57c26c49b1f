/*
 * Times one ExprTk expression: parsing finishes before the clock starts, and the step is chosen
 * once outside the loops, so neither adds to the cost per iteration.
 */
#include "RawExprtk.h"

#include <chrono>

// Built as the library builds it, so both sides run the same code.
#define exprtk_disable_caseinsensitivity
#include <exprtk.hpp>

double rawExprtkRun(const std::string& text, const std::vector<double>& inputs, std::size_t iterations,
                    EvalStep step, double& checksum)
{
    double val = inputs.front();
    exprtk::symbol_table<double> table;
    // The table refers to val itself, so a later assignment to val reaches the compiled expression
    // without another parse.
    table.add_variable("VAL", val);
    table.add_constants();
    exprtk::expression<double> expression;
    expression.register_symbol_table(table);
    exprtk::parser<double> parser;
    if (!parser.compile(text, expression))
        return -1.0;

    // With 8 inputs the mask is 7, so i = 9 wraps to inputs[1] without a division.
    const std::size_t mask = inputs.size() - 1;  // inputs.size() is a power of two
    double sum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    switch (step) {
    case EvalStep::Evaluate:
        for (std::size_t i = 0; i < iterations; ++i)
            expression.value();
        break;
    case EvalStep::Read:
        for (std::size_t i = 0; i < iterations; ++i)
            sum += expression.value();
        break;
    case EvalStep::Bind:
        for (std::size_t i = 0; i < iterations; ++i) {
            val = inputs[i & mask];
            sum += expression.value();
        }
        break;
    }
    const auto end = std::chrono::steady_clock::now();
    // This is 0 after Evaluate; a failed compile returns earlier and leaves checksum untouched.
    checksum = sum;
    return std::chrono::duration<double>(end - start).count();
}
