// The only file that includes exprtk.hpp (minutes and over a gigabyte to compile): keep it small
// and leave everything that need not touch ExprTk to the other files.
#include "libs/expression/ExprtkEngine.h"

#include "libs/expression/ExprBridgeUSR.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Speed and speed are two variables.
#define exprtk_disable_caseinsensitivity
// ExprTk's instantiations stay inside this library, so a program that compiles ExprTk itself
// never binds to ours.
#pragma GCC visibility push(hidden)
#include <exprtk.hpp>
#pragma GCC visibility pop

namespace {

using SymbolTable = exprtk::symbol_table<double>;
using Expression = exprtk::expression<double>;
using Parser = exprtk::parser<double>;

// Thrown out of ExprTk's nodes to abandon one evaluation.
struct EvaluationStopped {};

// ExprTk turns doubles into integers for vector indices, string ranges and the counts of shl, shr,
// roundn and root with a plain cast, undefined for a value the integer cannot hold (infinite,
// NaN, huge), and it does so while it folds constants as well as while it evaluates. The
// specialisations below check each value first. One out of range met while compiling refuses the
// text; one met while evaluating stops the evaluation, as a bad vector index does.
struct Conversions {
    int compiling = 0;           // depth of compiles on this thread
    bool refused = false;        // a value out of range was met during this compile
    double value = 0.0;          // the first such value
    const char* what = nullptr;  // and what it was for
};
thread_local Conversions conversions;

// Marks the compile on this thread for the specialisations; the record starts empty.
struct Compiling {
    Compiling() { ++conversions.compiling; conversions.refused = false; }
    ~Compiling() { --conversions.compiling; }
    Compiling(const Compiling&) = delete;
    Compiling& operator=(const Compiling&) = delete;
};

// For a value out of range: what the caller uses while compiling, after the text is marked refused.
template <typename Int>
Int outOfRange(double value, const char* what)
{
    if (conversions.compiling == 0)
        throw EvaluationStopped();
    if (!conversions.refused) {
        conversions.refused = true;
        conversions.value = value;
        conversions.what = what;
    }
    return std::numeric_limits<Int>::min();  // what x86 gives; ExprTk's range checks refuse it
}

// value converted to Int when low <= value < high (NaN fails both).
template <typename Int>
Int checkedInteger(double value, double low, double high, const char* what)
{
    if (value >= low && value < high)
        return static_cast<Int>(value);
    return outOfRange<Int>(value, what);
}

}  // namespace

// Declared before anything instantiates ExprTk for double, so that these are the ones it uses.
namespace exprtk::details::numeric::details {

template <>
inline int to_int32_impl<double>(const double v, real_type_tag)
{
    return checkedInteger<int>(v, -0x1p31, 0x1p31, "Index");
}

template <>
inline exprtk::details::_int64_t to_int64_impl<double>(const double v, real_type_tag)
{
    return checkedInteger<_int64_t>(v, -0x1p63, 0x1p63, "Index");
}

// Only vector element reads use this. No vector holds 2^32 elements, and a larger index would
// overflow the pointer arithmetic of ExprTk's own bound check, so it stops here.
template <>
inline exprtk::details::_uint64_t to_uint64_impl<double>(const double v, real_type_tag)
{
    return v > -1.0 ? checkedInteger<_uint64_t>(v, 0.0, 0x1p32, "Index") : outOfRange<_uint64_t>(v, "Index");
}

template <>
inline double roundn_impl<double>(const double v0, const double v1, real_type_tag)
{
    const int digits = checkedInteger<int>(std::floor(v1), -0x1p31, 0x1p31, "Count of roundn");
    const int index = std::max<int>(0, std::min<int>(int(pow10_size) - 1, digits));
    const double p10 = pow10[index];
    if (v0 < 0.0)
        return std::ceil((v0 * p10) - 0.5) / p10;
    return std::floor((v0 * p10) + 0.5) / p10;
}

template <>
inline double shr_impl<double>(const double v0, const double v1, real_type_tag)
{
    return v0 * (1.0 / std::pow(2.0, double(checkedInteger<int>(v1, -0x1p31, 0x1p31, "Count of shr"))));
}

template <>
inline double shl_impl<double>(const double v0, const double v1, real_type_tag)
{
    return v0 * std::pow(2.0, double(checkedInteger<int>(v1, -0x1p31, 0x1p31, "Count of shl")));
}

template <>
inline double root_impl<double>(const double v0, const double v1, real_type_tag)
{
    if (v1 < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = checkedInteger<std::size_t>(v1, 0.0, 0x1p64, "Count of root");
    if ((v0 < 0.0) && (0 == (n % 2)))
        return std::numeric_limits<double>::quiet_NaN();
    return std::pow(v0, 1.0 / double(n));
}

// Values, not counts: beyond 2^63 every double is already whole.
template <>
inline double frac_impl<double>(const double v, real_type_tag)
{
    return std::fabs(v) < 0x1p63 ? v - double(static_cast<long long>(v)) : v - v;
}

template <>
inline double trunc_impl<double>(const double v, real_type_tag)
{
    return std::fabs(v) < 0x1p63 ? double(static_cast<long long>(v)) : v;
}

}  // namespace exprtk::details::numeric::details

namespace {

// One bound for all loops of one evaluation together, so nested loops cannot multiply it, and
// a time bound beside it: an iteration that works on a long vector costs a million times more
// than one that adds two numbers, so iterations alone do not bound the time. The clock is read
// only once loops run, on the first and then every 64th iteration.
struct LoopBudget final : exprtk::loop_runtime_check {
    using Clock = std::chrono::steady_clock;

    LoopBudget(std::uint64_t limit, Clock::duration time) : limit(limit), time(time)
    {
        loop_set = e_all_loops;
        max_loop_iterations = limit;
    }
    bool check() override
    {
        if (++used > limit)
            return false;
        if ((used & 63) != 1)
            return true;
        const Clock::time_point now = Clock::now();
        if (used == 1)
            deadline = now + time;
        return now <= deadline;
    }
    void handle_runtime_violation(const violation_context&) override { throw EvaluationStopped(); }

    std::uint64_t limit;
    Clock::duration time;
    std::uint64_t used = 0;  // renewed by each evaluation
    Clock::time_point deadline;
};

// A vector index out of range stops the evaluation instead of touching foreign memory.
struct VectorBounds final : exprtk::vector_access_runtime_check {
    bool handle_runtime_violation(violation_context&) override { throw EvaluationStopped(); }
};

// Unknown symbols become variables starting at 1.0, unless the text calls them.
class ExprBridgeUSR final : public Parser::unknown_symbol_resolver {
public:
    explicit ExprBridgeUSR(const std::string& text) : text_(text) {}
    using Parser::unknown_symbol_resolver::process;
    bool process(const std::string& symbol, usr_symbol_type& type, double& defaultValue,
                 std::string& errorMessage) override
    {
        if (!calls_)
            calls_.emplace(text_);
        errorMessage = calls_->refusal(symbol);
        if (!errorMessage.empty())
            return false;
        type = e_usr_variable_type;
        defaultValue = 1.0;
        return true;
    }

private:
    const std::string& text_;  // non-owning: the text of the compile this resolver serves
    std::optional<ExprBridgeUSRCalls> calls_;  // made at the first unknown symbol
};

std::string shortestText(double value)
{
    if (std::isnan(value))
        return "nan";  // whatever its sign bit
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// ExprTk turns a vector's declared size into an integer before it checks the range, also on the
// way to refusing it, which is undefined for a size no integer holds (infinite, NaN, huge). So
// each declared size is evaluated here first, alone; one that is not finite, is negative or
// exceeds the bound refuses the text with ExprTk's own diagnostic for a bad size, at the closing
// bracket as ExprTk reports it. Sizes that do not compile alone or are not constant are left to
// ExprTk, which refuses those before any conversion; so is a size that itself declares a vector,
// as a declaration is never constant (its own size is checked here). One pass over the tokens,
// and the sizes evaluated never overlap. True when the text is refused.
bool refuseVectorSizes(const std::string& text, std::size_t maxVectorSize,
                       std::vector<ExprtkEngine::Diagnostic>& diagnostics)
{
    using Token = exprtk::lexer::token;
    if (text.find("var") == std::string::npos)
        return false;
    exprtk::lexer::generator lexer;
    if (!lexer.process(text))
        return false;  // the compile stops at the same scanner error

    struct Open {
        std::size_t token;         // index of the "["
        bool declares;             // "var name [": a vector size
        bool holdsDeclaration;     // a vector is declared inside
    };
    struct Size {
        std::size_t open;   // token index of "["
        std::size_t close;  // token index of the matching "]"
    };
    std::vector<Open> open;
    std::vector<Size> sizes;
    for (std::size_t i = 0; i < lexer.size(); ++i) {
        if (lexer[i].type == Token::e_lsqrbracket) {
            const bool declares = i >= 2 && lexer[i - 1].type == Token::e_symbol
                && lexer[i - 2].type == Token::e_symbol && exprtk::details::imatch(lexer[i - 2].value, "var");
            // Innermost first: once one is marked, so are those outside it.
            for (auto outer = open.rbegin(); declares && outer != open.rend() && !outer->holdsDeclaration; ++outer)
                outer->holdsDeclaration = true;
            open.push_back({i, declares, false});
        } else if (lexer[i].type == Token::e_rsqrbracket && !open.empty()) {
            const Open o = open.back();
            open.pop_back();
            if (o.declares && !o.holdsDeclaration)
                sizes.push_back({o.token, i});
        }
    }

    SymbolTable constants;
    constants.add_constants();
    Parser parser;
    for (const Size& size : sizes) {
        const std::size_t from = lexer[size.open].position + 1;
        const std::size_t to = lexer[size.close].position;
        Expression alone;
        alone.register_symbol_table(constants);
        if (!parser.compile(text.substr(from, to - from), alone))
            continue;
        double value;
        if (exprtk::expression_helper<double>::is_literal(alone))
            value = alone.value();
        else if (exprtk::expression_helper<double>::is_string(alone))
            value = std::numeric_limits<double>::quiet_NaN();  // what ExprTk reads a string as
        else
            continue;
        if (std::isfinite(value) && value >= 0.0 && value <= double(maxVectorSize))
            continue;
        exprtk::parser_error::type error = exprtk::parser_error::make_error(
            exprtk::parser_error::e_syntax, lexer[size.close],
            "ERR160 - Invalid vector size. Must be an integer in the range [0," + std::to_string(maxVectorSize)
                + "], size: " + shortestText(value));
        exprtk::parser_error::update_error(error, text);
        diagnostics.push_back({error.diagnostic, error.token.value, error.token.position, error.line_no,
                               error.column_no, false});
        return true;
    }
    return false;
}

// A text without loops needs nothing of an evaluation but its root node's value(), so the engine
// hands out that function and the node itself: the evaluation then costs what ExprTk's own
// expression.value() does. ExprTk keeps the root private; an explicit instantiation may name a
// private member, and this one passes the member's pointer out through a friend.
using Node = exprtk::details::expression_node<double>;
struct ControlBlockAccess {
    friend auto controlBlockOf(ControlBlockAccess);
};
template <auto Member>
struct ControlBlockOpen {
    friend auto controlBlockOf(ControlBlockAccess) { return Member; }
};
template struct ControlBlockOpen<&Expression::control_block_>;

Node* rootOf(const Expression& expression)
{
    const auto block = expression.*controlBlockOf(ControlBlockAccess{});
    return block ? block->expr : nullptr;
}

// GCC turns a bound virtual member function into the plain function its object's class runs.
ExprtkEngine::Runner valueFunctionOf(Node* node)
{
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    return reinterpret_cast<ExprtkEngine::Runner>((double (*)(Node*))(node->*(&Node::value)));
#pragma GCC diagnostic pop
#else
    (void)node;
    return nullptr;
#endif
}

// Loops need their budget renewed before each evaluation, and ExprTk's loops all begin with one
// of these words. Matched in any case, and inside names too: a text found here only takes the
// runner that renews the budget.
bool mayLoop(const std::string& text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower.find("for") != std::string::npos || lower.find("while") != std::string::npos
        || lower.find("repeat") != std::string::npos;
}

}  // namespace

struct ExprtkEngine::Impl {
    Impl(std::uint64_t loopBudget, std::chrono::steady_clock::duration loopTime, std::size_t maxVector)
        : loops(loopBudget, loopTime), maxVectorSize(maxVector)
    {
        table.add_constants();
        expr.register_symbol_table(table);
    }
    ~Impl()
    {
        // The compiled nodes point into the table's storage: drop them first.
        expr.release();
        table.clear();
    }

    void reset()
    {
        expr.release();
        compiled = false;
        direct = nullptr;
        directNode = nullptr;
        table.clear();
        table.add_constants();
        expr.register_symbol_table(table);  // refused when already registered
    }

    LoopBudget loops;
    VectorBounds bounds;
    std::size_t maxVectorSize;
    SymbolTable table;
    Expression expr;
    bool compiled = false;
    // The root node's value() and the root, for a text without loops; null otherwise.
    Runner direct = nullptr;
    Node* directNode = nullptr;
    // Values that a failed compile would otherwise lose, handed to the next compile.
    std::map<std::string, double> carried;
    bool carrying = false;

    // The runner of a text that may loop: renews the loop budget and jumps on to the root node.
    // The loop budget, vector bounds and allocation failures throw out of ExprTk's nodes;
    // ExprtkExpression catches them.
    static double run(void* context)
    {
        auto* self = static_cast<Impl*>(context);
        self->loops.used = 0;
        return self->expr.value();
    }
};

ExprtkEngine::ExprtkEngine(std::uint64_t loopBudget, std::chrono::steady_clock::duration loopTime,
                           std::size_t maxVectorSize)
    : d(std::make_unique<Impl>(loopBudget, loopTime, maxVectorSize))
{
}

ExprtkEngine::~ExprtkEngine() = default;

ExprtkEngine::Outcome ExprtkEngine::compile(const std::string& text, std::vector<std::string>& dependent,
                                            std::vector<std::string>& builtin, std::vector<Diagnostic>& diagnostics)
{
    dependent.clear();
    builtin.clear();
    diagnostics.clear();
    std::map<std::string, double> saved;
    try {
        if (d->carrying) {
            saved = d->carried;
        } else {
            std::vector<std::pair<std::string, double>> list;
            d->table.get_variable_list(list);
            saved.insert(list.begin(), list.end());
        }
        d->reset();
        const auto refuse = [&] {
            d->reset();
            d->carried = std::move(saved);
            d->carrying = true;
            return Outcome::Refused;
        };
        const Compiling compiling;
        if (refuseVectorSizes(text, d->maxVectorSize, diagnostics))
            return refuse();
        conversions.refused = false;

        Parser parser;
        parser.settings().set_max_local_vector_size(d->maxVectorSize);
        parser.dec().collect_variables() = true;
        ExprBridgeUSR usr(text);
        parser.enable_unknown_symbol_resolver(&usr);
        parser.register_loop_runtime_check(d->loops);
        parser.register_vector_access_runtime_check(d->bounds);

        const bool compiled = parser.compile(text, d->expr);
        if (conversions.refused) {
            // ExprTk's own error, if any, follows from the value refused here.
            diagnostics.push_back({std::string(conversions.what) + " out of range: " + shortestText(conversions.value),
                                   {}, std::numeric_limits<std::size_t>::max(), 0, 0, false});
            return refuse();
        }
        if (!compiled) {
            for (std::size_t i = 0; i < parser.error_count(); ++i) {
                exprtk::parser_error::type error = parser.get_error(i);
                exprtk::parser_error::update_error(error, text);
                diagnostics.push_back({error.diagnostic, error.token.value, error.token.position,
                                       error.line_no, error.column_no,
                                       error.mode == exprtk::parser_error::e_lexer});
            }
            return refuse();
        }

        std::deque<Parser::dependent_entity_collector::symbol_t> symbols;
        parser.dec().symbols(symbols);
        for (const auto& [name, kind] : symbols) {
            if (kind != Parser::e_st_variable)
                continue;
            if (d->table.is_constant_node(name)) {
                builtin.push_back(name);
                continue;
            }
            dependent.push_back(name);
            const auto old = saved.find(name);
            if (old != saved.end())
                if (auto* node = d->table.get_variable(name))
                    node->ref() = old->second;
        }
        d->compiled = true;
        if (!mayLoop(text))
            if (Node* root = rootOf(d->expr)) {
                d->direct = valueFunctionOf(root);
                d->directNode = d->direct ? root : nullptr;
            }
        d->carried.clear();
        d->carrying = false;
        return Outcome::Compiled;
    } catch (const std::exception& e) {
        diagnostics.push_back({std::string("Expression could not be compiled: ") + e.what(), {},
                               std::numeric_limits<std::size_t>::max(), 0, 0, false});
    } catch (...) {
        diagnostics.push_back({"Expression could not be compiled", {},
                               std::numeric_limits<std::size_t>::max(), 0, 0, false});
    }
    dependent.clear();
    builtin.clear();
    try {
        d->reset();
    } catch (...) {
        d->compiled = false;
    }
    if (!d->carrying) {
        d->carried = std::move(saved);
        d->carrying = true;
    }
    return Outcome::Failed;
}

ExprtkEngine::Runner ExprtkEngine::runner() const
{
    if (!d->compiled)
        return nullptr;
    return d->direct ? d->direct : &Impl::run;
}

void* ExprtkEngine::runnerContext() const
{
    if (!d->compiled)
        return nullptr;
    return d->directNode ? static_cast<void*>(d->directNode) : static_cast<void*>(d.get());
}

double* ExprtkEngine::variable(const std::string& name)
{
    auto* node = d->table.get_variable(name);
    if (!node || d->table.is_constant_node(name))
        return nullptr;
    return &node->ref();
}

std::vector<std::pair<std::string, double>> ExprtkEngine::values() const
{
    std::vector<std::pair<std::string, double>> list;
    try {
        d->table.get_variable_list(list);
    } catch (...) {
        list.clear();
    }
    return list;
}
