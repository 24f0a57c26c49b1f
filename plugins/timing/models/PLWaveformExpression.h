#pragma once
// The compiled expression of an expression node. Curve expressions arrive from projects,
// templates, pastes and drops, and are evaluated on the control tick, so a text is compiled once,
// on the thread that sets it (main, never a real-time queue), and only when it is small, has no
// loops, vectors or strings, calls only the engine's built-in functions and names no value but
// $TIME, $X and $Y. A trial run at compile time checks that it evaluates within kEvalBudget; as
// such a text has no loops, its cost does not depend on the values, so the live evaluation stays
// within that bound. A refused text keeps its error for the views and evaluates to nothing.
//
// Threads: made on any non-real-time thread; evaluate() one caller at a time (the node's
// expression lock); text() and error() from any thread (immutable after construction).
#include "libs/expression/ExprtkExpression.h"

#include <QString>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

class PLWaveformExpression {
public:
    static constexpr qsizetype kMaxLength = 1024;
    static constexpr std::chrono::microseconds kEvalBudget{20};

    // Never null; a refused text answers refused() with its error().
    static std::shared_ptr<PLWaveformExpression> compile(const QString& text);
    // The error for a text, or a null string when it would compile: what an editor shows before
    // storing a text.
    static QString errorForText(const QString& text);

    const QString& text() const { return text_; }
    bool refused() const { return !expr_; }
    const QString& error() const { return error_; }

    // The value at curve time `time` for a node at (x, y); nullopt when refused, when the
    // evaluation fails or when it gives NaN or an infinity.
    std::optional<double> evaluate(double time, double x, double y)
    {
        if (!expr_) [[unlikely]]
            return std::nullopt;
        expr_->setDependentVariable(timeIndex_, time);  // an unused one (-1) sets nothing
        expr_->setDependentVariable(xIndex_, x);
        expr_->setDependentVariable(yIndex_, y);
        double result = 0.0;
        if (!expr_->ExprtkExpression::evaluateTo(&result) || !std::isfinite(result)) [[unlikely]]
            return std::nullopt;
        return result;
    }

    PLWaveformExpression(const PLWaveformExpression&) = delete;
    PLWaveformExpression& operator=(const PLWaveformExpression&) = delete;

private:
    PLWaveformExpression() = default;

    QString text_;
    QString error_;
    std::shared_ptr<ExprtkExpression> expr_;  // null when refused
    qsizetype timeIndex_ = -1;
    qsizetype xIndex_ = -1;
    qsizetype yIndex_ = -1;
};
