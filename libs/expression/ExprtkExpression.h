#pragma once
// A math expression held as text, compiled with ExprTk (double precision) and evaluated with
// named variables. Every symbol the text uses and nobody defined becomes a variable starting at
// 1.0, unless the text calls it as a function anywhere; compile failures become ExprBridgeErrors
// of the domain "ExprBridge" with the line, byte index and symbol under the keys below. Variables
// keep their values between evaluations and across recompiles, failed ones included. A text that
// failed to compile is not compiled again until it changes or a caller asks for a recompile: the
// outcome depends on the text alone.
//
// Threads: any thread, one at a time per object (compile and evaluation change the symbol
// table and the compiled expression without a lock; subclasses serialise their calls). errors(),
// dependentVariables(), builtinVariables(), string() and the delegate may be read from another
// thread. Different objects are independent. The library starts no thread.
//
// Subclassing: setString() and evaluateTo() are virtual, and setString() compiles through
// evaluateTo(), so a subclass's evaluation runs for every text change. In C++ the constructor
// compiles the first text through this class's evaluateTo(), as no override exists yet.
#include "libs/expression/ExprBridgeError.h"
#include "libs/expression/ExprBridgeExport.h"
#include "libs/expression/ExprtkExpressionDelegate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ExprtkEngine;

// User-info keys of compile errors; each value equals its name.
EXPRBRIDGE_EXPORT extern const QString kExprtkExpressionError_LineNumber;     // quint64, 0-based
EXPRBRIDGE_EXPORT extern const QString kExprtkExpressionError_CharStartIdx;   // quint64, bytes in line
EXPRBRIDGE_EXPORT extern const QString kExprtkExpressionError_Symbol;         // QString, may be ""
EXPRBRIDGE_EXPORT extern const QString kExprtkExpressionError_FullExpression; // QString

class EXPRBRIDGE_EXPORT ExprtkExpression {
public:
    // Always the base class, empty text. Null only when memory runs out.
    static std::shared_ptr<ExprtkExpression> create();
    // Null when string is null (or memory runs out).
    static std::shared_ptr<ExprtkExpression> createWithString(const QString& string);
    // What a typed number field takes: the value of a constant expression ("2*4", "pi/2"; a name
    // in it would be a variable, so such a text is no number), else the text read as a number in
    // the locale's form or the C form. None for empty text, no number, or a value not finite.
    static std::optional<double> numberFromText(const QString& text);

    ExprtkExpression();
    // Compiles string at once (a null string counts as "").
    explicit ExprtkExpression(const QString& string);
    virtual ~ExprtkExpression();
    ExprtkExpression(const ExprtkExpression&) = delete;
    ExprtkExpression& operator=(const ExprtkExpression&) = delete;

    QString string() const;
    // Null counts as "". The same text again does nothing; otherwise stores it, compiles and
    // evaluates once through evaluateTo(), then tells the delegate.
    virtual void setString(const QString& string);

    // Compiles first when needsRecompile() is set, then sets the inputs that name dependent
    // variables and evaluates. True when a value was computed: the result goes to *result and
    // every variable and constant to *variablesOut (either may be null). On false nothing is
    // written. An evaluation that runs away (loops beyond an iteration or time bound, a vector
    // index out of range) is stopped and gives false.
    //
    // Inline so that callers evaluating often pay one flag test beyond ExprTk's own work (the
    // runner is the root node's evaluation, see ExprtkEngine); everything else is in
    // evaluateSlowly(). A stopped evaluation throws out of the runner and ends here: catching
    // costs nothing until something is thrown.
    virtual bool evaluateTo(double* result, const QVariantMap* variablesIn = nullptr,
                            QVariantMap* variablesOut = nullptr)
    {
        if (_blocked.load(std::memory_order_relaxed) != 0 || variablesIn || variablesOut) [[unlikely]]
            return evaluateSlowly(result, variablesIn, variablesOut);
        try {
            const double value = _run(_runContext);
            if (result)
                *result = value;
            return true;
        } catch (...) {
            return false;
        }
    }

    // Sets dependent variable number index (into dependentVariables()) without a name lookup,
    // for callers that evaluate often. False when the index is out of range or the last compile
    // failed.
    bool setDependentVariable(qsizetype index, double value)
    {
        if (std::size_t(index) >= _slotCount)  // a negative index wraps to beyond it
            return false;
        *_slots[std::size_t(index)] = value;
        return true;
    }

    // Where dependent variable number index lives, for an owner that never changes the text
    // after a successful compile and binds inputs by plain stores. Valid until the next compile
    // (a change of text or a recompile request); null when the index is out of range or the last
    // compile failed.
    double* dependentSlot(qsizetype index) const
    {
        return std::size_t(index) < _slotCount ? _slots[std::size_t(index)] : nullptr;
    }

    // Errors of the last failed compile; empty after a successful one.
    QList<ExprBridgeError> errors() const;
    void setErrors(const QList<ExprBridgeError>& errors);
    // Variables of the last successful compile, sorted by byte value; nullopt after a failure.
    std::optional<QStringList> dependentVariables() const;
    void setDependentVariables(const std::optional<QStringList>& names);
    // The constants (pi, epsilon, inf) the text uses, sorted; nullopt after a failure.
    std::optional<QStringList> builtinVariables() const;
    void setBuiltinVariables(const std::optional<QStringList>& names);

    // Set by each change of text and kept after a failed compile; evaluations then give false
    // without compiling the same text again (a compile cut short by lack of memory is retried).
    bool needsRecompile() const { return (_blocked.load(std::memory_order_relaxed) & kNeedsRecompile) != 0; }
    // Setting it forces a compile at the next evaluation, also of a text that failed.
    void setNeedsRecompile(bool needsRecompile)
    {
        if (needsRecompile)
            _recompileRequests.fetch_add(1, std::memory_order_release);
        setBlocked(kNeedsRecompile, needsRecompile);
    }

    std::shared_ptr<ExprtkExpressionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ExprtkExpressionDelegate> delegate);

protected:
    // Compiles this object has run, for tests and diagnostics. Read on the evaluating thread.
    std::uint64_t compileCount() const { return _compileCount; }

private:
    // Reasons the fast path of evaluateTo() may not run; it runs when none is set.
    enum : std::uint8_t {
        kNeedsRecompile = 1,
        kHasErrors = 2,
        kNotCompiled = 4,  // _run is not set
    };
    void setBlocked(std::uint8_t reason, bool on)
    {
        if (on)
            _blocked.fetch_or(reason, std::memory_order_relaxed);
        else
            _blocked.fetch_and(std::uint8_t(~reason), std::memory_order_relaxed);
    }

    void compile();
    bool evaluateSlowly(double* result, const QVariantMap* variablesIn, QVariantMap* variablesOut);
    void applyInputs(const QVariantMap& variablesIn);

    // Runs the compiled expression (see ExprtkEngine): throws when stopped.
    using Runner = double (*)(void* context);

    std::unique_ptr<ExprtkEngine> _engine;  // symbol table and compiled expression
    std::atomic<std::uint8_t> _blocked{kNeedsRecompile | kNotCompiled};
    // Set by each successful compile, on the thread that compiles and evaluates.
    Runner _run = nullptr;
    void* _runContext = nullptr;
    // Storage of each dependent variable in the engine, in dependentVariables() order; valid
    // until the next compile. Beside the runner, so that binding an input reads the object's
    // first cache line only. Touched only by the thread that compiles and evaluates.
    std::unique_ptr<double*[]> _slots;
    std::size_t _slotCount = 0;
    QStringList _dependentNames;
    // Counts the requests to recompile (each change of text is one); a compile that the text
    // refused keeps the count it began at, and the same count skips the compile.
    std::atomic<std::uint64_t> _recompileRequests{0};
    static constexpr std::uint64_t kNoFailure = ~std::uint64_t(0);
    std::uint64_t _refusedAtRequest = kNoFailure;  // evaluating thread only
    std::uint64_t _compileCount = 0;               // evaluating thread only

    // Guards the fields below (the object's "atomic" properties); never held while calling out.
    mutable std::mutex _propertyLock;
    QString _string;
    bool _stringSet = false;  // false until the first setString()
    QList<ExprBridgeError> _errors;
    std::optional<QStringList> _dependentVariables;
    std::optional<QStringList> _builtinVariables;
    std::weak_ptr<ExprtkExpressionDelegate> _delegate;
};
