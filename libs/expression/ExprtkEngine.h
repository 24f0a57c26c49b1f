#pragma once
// The ExprTk side of ExprtkExpression: a symbol table, a compiled expression and the compile and
// evaluation steps. ExprTk's header is huge, so only ExprtkEngine.cpp includes it; this interface
// stays small and stable so that edits elsewhere in the library never recompile it.
// Used by one thread at a time, like the expression that owns it. Private to the library.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class __attribute__((visibility("hidden"))) ExprtkEngine {
public:
    // One compile error as ExprTk reported it, with its position resolved against the text.
    struct Diagnostic {
        std::string description;
        std::string token;
        std::size_t tokenPosition = 0;
        std::size_t line = 0;
        std::size_t column = 0;
        bool fromScanner = false;  // raised by ExprTk's lexical scanner
    };

    // loopBudget bounds the loop iterations of one evaluation, all loops together, and loopTime
    // the time its loops may run. maxVectorSize bounds the elements of a vector the text declares.
    ExprtkEngine(std::uint64_t loopBudget, std::chrono::steady_clock::duration loopTime,
                 std::size_t maxVectorSize);
    ~ExprtkEngine();
    ExprtkEngine(const ExprtkEngine&) = delete;
    ExprtkEngine& operator=(const ExprtkEngine&) = delete;

    enum class Outcome {
        Compiled,
        Refused,  // the text has errors: compiling it again gives the same ones
        Failed,   // could not be compiled (out of memory): may compile later
    };

    // Compiles text (UTF-8). Values of variables that survive the compile are kept. On success
    // fills the sorted variable names (non-constants and used constants); otherwise fills the
    // diagnostics in ExprTk's order.
    Outcome compile(const std::string& text, std::vector<std::string>& dependent,
                    std::vector<std::string>& builtin, std::vector<Diagnostic>& diagnostics);

    // Runs the compiled expression and gives its value; throws when the evaluation was stopped
    // (loop budget, vector bounds, memory), and the caller catches. Catching there rather than
    // here lets the runner be the root node's own evaluation (for a text without loops) or hand
    // over to it as a tail call.
    using Runner = double (*)(void* context);

    // What evaluates the last successful compile: call runner() with runnerContext(). Both stay
    // valid until the next compile or the engine's end; null when nothing is compiled.
    Runner runner() const;
    void* runnerContext() const;

    // Storage of a non-constant variable of the symbol table, valid until the next compile;
    // null when there is none.
    double* variable(const std::string& name);

    // Every variable and constant of the symbol table.
    std::vector<std::pair<std::string, double>> values() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
