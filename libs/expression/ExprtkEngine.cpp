// The only file that includes exprtk.hpp (minutes and over a gigabyte to compile): keep it small
// and leave everything that need not touch ExprTk to the other files.
#include "libs/expression/ExprtkEngine.h"

#include "libs/expression/ExprBridgeUSR.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <list>
#include <map>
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
        errorMessage = ExprBridgeUSRRefusal(text_, symbol);
        if (!errorMessage.empty())
            return false;
        type = e_usr_variable_type;
        defaultValue = 1.0;
        return true;
    }

private:
    const std::string& text_;  // non-owning: the text of the compile this resolver serves
};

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
    // Values that a failed compile would otherwise lose, handed to the next compile.
    std::map<std::string, double> carried;
    bool carrying = false;

    // What an evaluation costs beyond ExprTk's own is the call into this. Exceptions end here
    // (the loop budget, vector bounds and allocation failures throw out of ExprTk's nodes); none
    // reaches the caller. Renewing the budget costs nothing measurable, so it is renewed always.
    static bool run(void* context, double& result) noexcept
    {
        auto* self = static_cast<Impl*>(context);
        self->loops.used = 0;
        try {
            result = self->expr.value();
            return true;
        } catch (...) {
            return false;
        }
    }
};

ExprtkEngine::ExprtkEngine(std::uint64_t loopBudget, std::chrono::steady_clock::duration loopTime,
                           std::size_t maxVectorSize)
    : d(std::make_unique<Impl>(loopBudget, loopTime, maxVectorSize))
{
}

ExprtkEngine::~ExprtkEngine() = default;

bool ExprtkEngine::compile(const std::string& text, std::vector<std::string>& dependent,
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

        Parser parser;
        parser.settings().set_max_local_vector_size(d->maxVectorSize);
        parser.dec().collect_variables() = true;
        ExprBridgeUSR usr(text);
        parser.enable_unknown_symbol_resolver(&usr);
        parser.register_loop_runtime_check(d->loops);
        parser.register_vector_access_runtime_check(d->bounds);

        if (!parser.compile(text, d->expr)) {
            for (std::size_t i = 0; i < parser.error_count(); ++i) {
                exprtk::parser_error::type error = parser.get_error(i);
                exprtk::parser_error::update_error(error, text);
                diagnostics.push_back({error.diagnostic, error.token.value, error.token.position,
                                       error.line_no, error.column_no,
                                       error.mode == exprtk::parser_error::e_lexer});
            }
            d->reset();
            d->carried = std::move(saved);
            d->carrying = true;
            return false;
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
        d->carried.clear();
        d->carrying = false;
        return true;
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
    return false;
}

ExprtkEngine::Runner ExprtkEngine::runner() const
{
    if (!d->compiled)
        return nullptr;
    return &Impl::run;
}

void* ExprtkEngine::runnerContext() const
{
    if (!d->compiled)
        return nullptr;
    return d.get();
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
