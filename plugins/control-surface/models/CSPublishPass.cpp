/*
 * Works in three sweeps over one tick: triggered items publish, the plan's entries are marked, and
 * marked expressions evaluate in plan order. The variable dictionary links them, since items fill
 * it first and each expression then adds its results.
 */
#include "plugins/control-surface/models/CSPublishPass.h"

namespace {

// The plan's expression, or the first of the list with the key when it was renamed since.
std::shared_ptr<CSExpression> expressionFor(const CSEvalPlan::Entry& entry, const CSExpressionList& expressions)
{
    if (entry.expression && !entry.expression->deleted() && entry.expression->key() == entry.key)
        return entry.expression;
    for (const auto& e : expressions)
        if (!e->deleted() && e->key() == entry.key)
            return e;
    return nullptr;
}

}  // namespace

CSPublishPass::Outcome CSPublishPass::operator()(CSExpressionGraph& graph, const CSItemList& allItems,
                                                 const CSTriggeredItems& triggered)
{
    Outcome outcome;
    const CSExpressionList expressions = graph.exprArray();
    // The shared pointer keeps this plan alive for the whole pass, even if the graph gets a new
    // one meanwhile.
    const std::shared_ptr<const CSEvalPlan> plan = graph.evalPlan();
    const auto& entries = plan->entries;

    // An expression with errors is never forced: it would rebuild the whole dictionary every
    // tick while publishing nothing. A recompile after a structural edit clears its errors
    // when its names exist again.
    bool anyForced = false;
    for (const auto& e : expressions)
        if (e->forceEval() && !e->deleted() && !e->hasAnyErrors()) {
            anyForced = true;
            break;
        }
    if (anyForced)
        _variables = graph.generateVarDict(allItems);
    else
        _variables.clear();
    outcome.fullVariables = anyForced;

    _changed.clear();
    for (auto it = triggered.cbegin(); it != triggered.cend(); ++it) {
        const auto& item = it.value();
        if (!item)
            continue;
        // A triggered expression adds its names as changes too, but does not publish here; its
        // turn comes in the evaluation sweep.
        _changed.append(item->expressionVariableNames());
        if (dynamic_cast<CSExpression*>(item.get()))
            continue;
        item->publishValAndOutputToVariableDict(_variables);
        ++outcome.publishedItems;
    }

    _marked.assign(entries.size(), 0);
    _found.assign(entries.size(), nullptr);
    auto& found = _found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const auto e = expressionFor(entry, expressions);
        found[i] = e;
        if (!e || !e->errors().isEmpty())
            continue;
        bool marked = e->forceEval() && !e->hasAnyErrors();
        for (qsizetype c = 0; !marked && c < _changed.size(); ++c)
            marked = entry.dependencies.contains(_changed.at(c));
        if (!marked)
            continue;
        _marked[i] = 1;
        // Without a forced expression the dictionary starts empty. If B reads A and only another
        // input of B changed, A must run as well, or its result would be missing.
        for (const qsizetype p : entry.dependencyPositions)
            _marked[std::size_t(p)] = 1;
    }

    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!_marked[i] || !found[i])
            continue;
        _outputs.clear();
        found[i]->evaluateAndPublishWithVariables(_variables, _outputs);
        ++outcome.evaluatedExpressions;
        // Later entries read these results, which is why dependencies must stand earlier in the
        // plan.
        for (auto it = _outputs.cbegin(); it != _outputs.cend(); ++it)
            _variables.insert(it.key(), it.value());
    }
    return outcome;
}
