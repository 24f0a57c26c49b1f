#include "plugins/timing/models/PLWaveformExpression.h"

#include "control/routing/PLValExpression.h"

#include <QSet>
#include <QStringList>

#include <ctime>

namespace {

// The engine's built-in functions a curve may call; anything else called is refused, so that no
// text reaches a function of someone else's making.
const QSet<QString>& builtinFunctions()
{
    static const QSet<QString> names = {
        "abs",    "acos",   "acosh",   "asin",     "asinh",    "atan",     "atan2", "atanh",  "avg",
        "ceil",   "clamp",  "cos",     "cosh",     "cot",      "csc",      "deg2grad", "deg2rad", "equal",
        "erf",    "erfc",   "exp",     "expm1",    "floor",    "frac",     "grad2deg", "hypot",  "iclamp",
        "if",     "inrange", "log",    "log10",    "log1p",    "log2",     "logn",  "max",    "min",
        "mul",    "ncdf",   "nequal",  "not",      "pow",      "rad2deg",  "root",  "round",  "roundn",
        "sec",    "sgn",    "sin",     "sinc",     "sinh",     "sqrt",     "sum",   "tan",    "tanh",
        "trunc",  "and",    "or",      "xor",      "nand",     "nor",      "xnor",  "mand",   "mor",
    };
    return names;
}

const QSet<QString>& loopWords()
{
    static const QSet<QString> words = {"for", "while", "repeat", "until", "break", "continue", "return"};
    return words;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The refusal of the text's form, before the engine sees it; null when it may be compiled.
QString refusalOfForm(const QString& text)
{
    if (text.size() > PLWaveformExpression::kMaxLength)
        return QStringLiteral("Expression is too long (%1 characters, at most %2)")
            .arg(text.size())
            .arg(PLWaveformExpression::kMaxLength);
    if (text.trimmed().isEmpty())
        return QStringLiteral("Expression is empty");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\''))
            return QStringLiteral("Strings are not allowed in curve expressions");
        if (c == QLatin1Char('[') || c == QLatin1Char(']'))
            return QStringLiteral("Vectors are not allowed in curve expressions");
        if (!c.isLetter() && c != QLatin1Char('_'))
            continue;
        const bool substituted = i > 0 && text.at(i - 1) == QLatin1Char('$');
        qsizetype end = i;
        while (end < text.size() && isNameChar(text.at(end)))
            ++end;
        // A name that follows a digit or a dot is part of a number ("1e5") or a member.
        const bool partOfNumber = i > 0 && (text.at(i - 1).isDigit() || text.at(i - 1) == QLatin1Char('.'));
        const QString name = text.mid(i, end - i);
        const QString lower = name.toLower();
        i = end - 1;
        if (partOfNumber)
            continue;
        if (!substituted && loopWords().contains(lower))
            return QStringLiteral("Loops are not allowed in curve expressions ('%1')").arg(name);
        qsizetype next = end;
        while (next < text.size() && text.at(next).isSpace())
            ++next;
        const bool called = next < text.size() && text.at(next) == QLatin1Char('(');
        if (!called)
            continue;
        const bool special = substituted && lower.size() == 3 && lower.at(0) == QLatin1Char('f') &&
                             lower.at(1).isDigit() && lower.at(2).isDigit();
        if (special)
            continue;
        if (substituted || !builtinFunctions().contains(lower))
            return QStringLiteral("Unknown function '%1'").arg(substituted ? QStringLiteral("$") + name : name);
    }
    return {};
}

} // namespace

std::shared_ptr<PLWaveformExpression> PLWaveformExpression::compile(const QString& text)
{
    std::shared_ptr<PLWaveformExpression> made(new PLWaveformExpression);
    made->text_ = text;
    made->error_ = refusalOfForm(text);
    if (!made->error_.isNull())
        return made;

    auto expr = ExprtkExpression::createWithString(PLValExpression::exprtkTextForString(text));
    if (!expr) {
        made->error_ = QStringLiteral("Expression could not be compiled");
        return made;
    }
    if (!expr->errors().isEmpty() || !expr->dependentVariables()) {
        const auto errors = expr->errors();
        made->error_ = errors.isEmpty() ? QStringLiteral("Expression could not be compiled")
                                        : errors.first().localizedDescription();
        return made;
    }
    const QStringList names = *expr->dependentVariables();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString upper = names.at(i).toUpper();
        if (upper == QLatin1String("TIME"))
            made->timeIndex_ = i;
        else if (upper == QLatin1String("X"))
            made->xIndex_ = i;
        else if (upper == QLatin1String("Y"))
            made->yIndex_ = i;
        else {
            made->error_ = QStringLiteral("Unknown value '$%1' (curve expressions know $TIME, $X and $Y)").arg(names.at(i));
            return made;
        }
    }

    // The trial run: the same test values an editor uses, then the cost of a few evaluations.
    constexpr int kTrials = 16;
    double result = 0.0;
    expr->setDependentVariable(made->timeIndex_, 0.5);
    expr->setDependentVariable(made->xIndex_, 0.0);
    expr->setDependentVariable(made->yIndex_, 0.0);
    if (!expr->ExprtkExpression::evaluateTo(&result)) {
        made->error_ = QStringLiteral("Expression does not evaluate");
        return made;
    }
    // Timed on this thread's processor clock: on a busy machine the wall clock also counts the
    // time other threads had, and would refuse a cheap expression.
    const auto threadNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto start = threadNow();
    for (int i = 0; i < kTrials; ++i)
        expr->ExprtkExpression::evaluateTo(&result);
    const auto spent = threadNow() - start;
    if (spent > kEvalBudget * kTrials) {
        made->error_ = QStringLiteral("Expression takes too long to evaluate");
        return made;
    }
    // The other lanes: the same text, so the same variables in the same order.
    const QString engineText = PLValExpression::exprtkTextForString(text);
    made->lanes_[0].set(std::move(expr), made->timeIndex_, made->xIndex_, made->yIndex_);
    for (std::size_t i = 1; i < made->lanes_.size(); ++i) {
        auto lane = ExprtkExpression::createWithString(engineText);
        // One evaluation here, so that none of the lane's first work falls on the tick.
        if (lane && lane->errors().isEmpty() && lane->dependentVariables() == names && lane->ExprtkExpression::evaluateTo(&result))
            made->lanes_[i].set(std::move(lane), made->timeIndex_, made->xIndex_, made->yIndex_);
        else
            made->busy_[i].store(true, std::memory_order_relaxed);  // never taken
    }
    return made;
}

void PLWaveformExpression::Lane::set(std::shared_ptr<ExprtkExpression> e, qsizetype iTime, qsizetype iX, qsizetype iY)
{
    const auto at = [&](qsizetype i) {
        double* slot = i >= 0 ? e->dependentSlot(i) : nullptr;
        return slot ? slot : &unused;
    };
    time = at(iTime);
    x = at(iX);
    y = at(iY);
    expr = std::move(e);
}

QString PLWaveformExpression::errorForText(const QString& text)
{
    return compile(text)->error();
}

double PLWaveformExpression::evaluateSlowly(std::uint64_t tag, double time, double x, double y, double fallback)
{
    if (tag != 0)
        if (const int lane = ownedLane(tag); lane >= 0)
            return run(lane, time, x, y, fallback);
    const int lane = takeLane();
    if (lane < 0)
        return fallback;
    const double v = run(lane, time, x, y, fallback);
    busy_[std::size_t(lane)].store(false, std::memory_order_release);
    return v;
}

int PLWaveformExpression::ownedLane(std::uint64_t tag)
{
    for (std::size_t i = 0; i < owner_.size(); ++i)
        if (owner_[i].load(std::memory_order_relaxed) == tag)
            return int(i);
    for (std::size_t i = 0; i < owner_.size(); ++i) {
        std::uint64_t was = owner_[i].load(std::memory_order_acquire);
        if (was == 0) {
            // Unowned: wait for no shared caller, then keep the flag while owned. A lane that
            // failed to compile has its flag held and no owner: never taken.
            if (!lanes_[i].expr || busy_[i].load(std::memory_order_relaxed) || busy_[i].exchange(true, std::memory_order_acquire))
                continue;
            if (owner_[i].compare_exchange_strong(was, tag, std::memory_order_acq_rel))
                return int(i);
            // Another owner came first (it holds the flag for good).
            continue;
        }
        // Owned by a holding that ended: its last evaluation is done (holds() acquires).
        if (!PLWaveformReaders::holds(was) && owner_[i].compare_exchange_strong(was, tag, std::memory_order_acq_rel))
            return int(i);
    }
    return -1;
}

int PLWaveformExpression::takeLane()
{
    const auto free = [this] {
        // An owned lane's flag stays held, so only the unowned ones are taken.
        for (std::size_t i = 0; i < busy_.size(); ++i)
            if (!busy_[i].load(std::memory_order_relaxed) && !busy_[i].exchange(true, std::memory_order_acquire))
                return int(i);
        return -1;
    };
    if (const int lane = free(); lane >= 0)
        return lane;
    const auto deadline = std::chrono::steady_clock::now() + kWaitBudget;
    for (;;) {
        if (const int lane = free(); lane >= 0)
            return lane;
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
    }
}
