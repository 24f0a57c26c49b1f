#pragma once
// A math expression over one received value, as receivers and senders store it: the text names
// the value as $VAL and the bounds of the owner's envelope as $MIN and $MAX ("$VAL * 2",
// "($VAL * 0.5) + $MIN"). The "$" prefix marks a substituted variable; ExprTk has no such prefix,
// so it is dropped before compiling ("$VAL" becomes the variable VAL). Compiled once, evaluated
// many times without allocating.
//
// Threads: made on any thread; evaluate() one caller at a time (the owner's lock serialises it).
#include "libs/expression/ExprtkExpression.h"

#include <QString>

#include <cmath>
#include <memory>
#include <optional>

class PLValExpression {
public:
    // The identity text, which owners store as no expression.
    static const QString kIdentity;   // "$VAL"

    // Null when the text is null, empty or does not compile.
    static std::unique_ptr<PLValExpression> createWithString(const QString& text);
    // The text as ExprTk reads it: each "$" that starts a name is dropped; ExprTk's own "$fNN"
    // functions and quoted strings stay as written.
    static QString exprtkTextForString(const QString& text);

    ~PLValExpression();
    PLValExpression(const PLValExpression&) = delete;
    PLValExpression& operator=(const PLValExpression&) = delete;

    const QString& string() const { return text_; }
    // nullopt when the evaluation fails, runs away, or gives NaN or an infinity. Inline: built
    // out of line, the optional comes back through memory and costs a stalled load per call.
    std::optional<double> evaluate(double val, double min = 0.0, double max = 1.0)
    {
        *val_ = val;
        if (bindsBounds_) [[unlikely]] {
            *min_ = min;
            *max_ = max;
        }
        double result = 0.0;
        // createWithString() makes the base class itself, so its evaluation is called directly.
        if (!expr_->ExprtkExpression::evaluateTo(&result) || !std::isfinite(result))
            return std::nullopt;
        return result;
    }

private:
    PLValExpression() = default;

    QString text_;
    std::shared_ptr<ExprtkExpression> expr_;
    // Where VAL, MIN and MAX live in the compiled expression, or spare_ for one the text does not
    // use. Most texts name VAL alone, so the bounds are stored only when the text names either:
    // two stores fewer in each evaluation. The text of expr_ never changes after
    // createWithString(), so nothing recompiles it and the slots stay valid.
    double spare_ = 0.0;
    double* val_ = &spare_;
    double* min_ = &spare_;
    double* max_ = &spare_;
    bool bindsBounds_ = false;
};
