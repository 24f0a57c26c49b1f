#pragma once
// The compiled expression of an expression node. Curve expressions arrive from projects,
// templates, pastes and drops, and are evaluated on the control tick, so a text is compiled once,
// on the thread that sets it (main, never a real-time queue), and only when it is small, has no
// loops, vectors or strings, calls only the engine's built-in functions and names no value but
// $TIME, $X and $Y. A trial run at compile time checks that it evaluates within kEvalBudget; as
// such a text has no loops, its cost does not depend on the values, so the live evaluation stays
// within that bound. A refused text keeps its error for the views and evaluates to nothing.
//
// Threads: made on any non-real-time thread; evaluate() from any thread. The engine's objects
// take one caller at a time, so a text is compiled into kLanes of them. The first kOwnedLanes go
// to the first threads that evaluate with a reader record (PLWaveformReaders), one each, for as
// long as the thread holds its record: its evaluations then take no flag and no atomic
// read-modify-write. The others, and those not owned yet, are shared, each taken by a flag: a
// caller takes the first free one, and only when all are held (more callers at once than free
// lanes, or holders that lost their processor) spins, never sleeping, for at most kWaitBudget, then gives nothing. A lane whose
// owner gave its record back goes to the next thread that asks. text() and error() from any
// thread (immutable after construction).
#include "libs/expression/ExprtkExpression.h"
#include "plugins/timing/models/PLWaveformReaders.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

class PLWaveformExpression {
public:
    static constexpr qsizetype kMaxLength = 1024;
    static constexpr std::chrono::microseconds kEvalBudget{20};
    // Longer than one evaluation takes, so that only a holder that lost its processor outlasts it.
    static constexpr std::chrono::microseconds kWaitBudget{2 * kEvalBudget};
    // The tick, the views' render thread, "NumFX" and main's table may meet on one expression.
    static constexpr int kLanes = 4;
    // Lanes a thread may own; the others stay shared, for threads beyond them and callers without
    // a record.
    static constexpr int kOwnedLanes = 3;

    // Never null; a refused text answers refused() with its error().
    static std::shared_ptr<PLWaveformExpression> compile(const QString& text);
    // The error for a text, or a null string when it would compile: what an editor shows before
    // storing a text.
    static QString errorForText(const QString& text);

    const QString& text() const { return text_; }
    bool refused() const { return !lanes_[0].expr; }
    const QString& error() const { return error_; }

    // The value at curve time `time` for a node at (x, y); `fallback` when refused, when the
    // evaluation fails, when it gives NaN or an infinity, or when another caller held the object
    // beyond kWaitBudget. (A plain double: no optional through memory on the tick.) `reader` is
    // the calling thread's record, or null for none (then only a shared lane serves).
    [[gnu::always_inline]] double evaluateOr(double time, double x, double y, double fallback,
                                             const PLWaveformReaders::Record* reader = nullptr)
    {
        if (!lanes_[0].expr) [[unlikely]]
            return fallback;
        return evaluateCompiledOr(time, x, y, fallback, reader);
    }
    // The same for a caller that knows the text was not refused.
    [[gnu::always_inline]] double evaluateCompiledOr(double time, double x, double y, double fallback,
                                                     const PLWaveformReaders::Record* reader)
    {
        return evaluateCompiledOr(lanes_[0].expr.get(), time, x, y, fallback, reader);
    }
    // The same with firstEngine() as its caller kept it: the engine's own reads then need not
    // wait for this object's.
    [[gnu::always_inline]] double evaluateCompiledOr(ExprtkExpression* first, double time, double x, double y,
                                                     double fallback, const PLWaveformReaders::Record* reader)
    {
        const std::uint64_t tag = reader ? reader->tag.load(std::memory_order_relaxed) : 0;
        if (tag != 0 && owner_[0].load(std::memory_order_relaxed) == tag) [[likely]]
            return run(lanes_[0], first, time, x, y, fallback);
        return evaluateSlowly(tag, time, x, y, fallback);
    }
    // The first lane's engine (null when refused), for a caller to keep beside this object.
    ExprtkExpression* firstEngine() const { return lanes_[0].expr.get(); }
    // The same, nullopt for the fallback.
    std::optional<double> evaluate(double time, double x, double y)
    {
        const double v = evaluateOr(time, x, y, std::numeric_limits<double>::quiet_NaN());
        return std::isnan(v) ? std::nullopt : std::optional<double>(v);
    }

    PLWaveformExpression(const PLWaveformExpression&) = delete;
    PLWaveformExpression& operator=(const PLWaveformExpression&) = delete;

private:
    PLWaveformExpression() = default;
    struct Lane;
    // Lane l's evaluation; engine is l's engine.
    [[gnu::always_inline]] static double run(Lane& l, ExprtkExpression* engine, double time, double x, double y,
                                             double fallback)
    {
        *l.time = time;
        *l.x = x;
        *l.y = y;
        double result = 0.0;
        const bool ok = engine->ExprtkExpression::evaluateTo(&result);
        return ok && std::isfinite(result) ? result : fallback;
    }
    double run(int lane, double time, double x, double y, double fallback)
    {
        Lane& l = lanes_[std::size_t(lane)];
        return run(l, l.expr.get(), time, x, y, fallback);
    }
    // The lane the holder of `tag` owns (taking one when it can), else a shared one.
    double evaluateSlowly(std::uint64_t tag, double time, double x, double y, double fallback);
    // The lane the holder of `tag` owns or now takes; -1 for none.
    int ownedLane(std::uint64_t tag);
    // A free unowned lane, taken; -1 when none came free within kWaitBudget.
    int takeLane();

    QString text_;
    QString error_;
    // One compiled copy of the text and where its $TIME, $X and $Y live (a value the text does
    // not use points at `unused`): the lane's one caller stores them there. A lane's text is
    // never changed, so the places hold for its life.
    struct Lane {
        std::shared_ptr<ExprtkExpression> expr;
        double* time = &unused;
        double* x = &unused;
        double* y = &unused;
        double unused = 0.0;

        Lane() = default;
        Lane(const Lane&) = delete;
        Lane& operator=(const Lane&) = delete;
        // Takes e's places, from indices into its dependent variables (-1 for none).
        void set(std::shared_ptr<ExprtkExpression> e, qsizetype iTime, qsizetype iX, qsizetype iY);
    };
    // The same text compiled kLanes times (all null when refused; a lane that failed to compile
    // is null and its flag stays held); busy_[i] is held by lane i's one caller, and for good
    // once the lane is owned: owner_[i] is then the owner's record tag (0: not owned).
    std::array<Lane, kLanes> lanes_;
    std::array<std::atomic<bool>, kLanes> busy_{};
    std::array<std::atomic<std::uint64_t>, kOwnedLanes> owner_{};
    qsizetype timeIndex_ = -1;
    qsizetype xIndex_ = -1;
    qsizetype yIndex_ = -1;
};
