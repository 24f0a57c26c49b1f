/*
 * Ties a panel and its expression graph together in both directions. csConnectExpressionGraph
 * builds the graph with callbacks that reach the panel weakly, then gives the panel a set of hooks
 * whose lambdas own the graph, so there is no ownership cycle. Edits arrive through the hooks;
 * removing and restoring rebuild at once, while the two rename hooks leave that to a later
 * recompileAllAndReloadOrder. For a publish pass the hook hands the graph, the panel's current
 * items and the triggered items to one pass object that is kept between calls.
 */
#include "plugins/control-surface/models/CSExpressionHooksFromGraph.h"

#include "plugins/control-surface/models/CSPublishPass.h"

namespace {

// Compares the expressions' own keys, not the key list, and returns the first match or -1. The
// index holds only until the next edit of the list; the hooks use it straight away on a fresh
// copy.
qsizetype indexOfKey(const CSExpressionGraph& graph, const QString& key)
{
    const CSExpressionList expressions = graph.exprArray();
    for (qsizetype i = 0; i < expressions.size(); ++i)
        if (expressions.at(i)->key() == key)
            return i;
    return -1;
}

// Compiling comes first because the order is built from the variables the expressions report.
void reorder(CSExpressionGraph& graph)
{
    graph.recompileExpressions();
    graph.reloadExpressionEvalOrder();
}

// One per panel, used only on "ControlSurfaceDS": the pass keeps its scratch storage and the
// triggered table is rebuilt in place.
struct PublishState {
    CSPublishPass pass;
    CSTriggeredItems triggered;
};

} // namespace

CSExpressionHooks csExpressionHooksFromGraph(const std::shared_ptr<CSExpressionGraph>& graph,
                                             const std::weak_ptr<ControlSurfaceView>& view)
{
    CSExpressionHooks hooks;
    if (!graph)
        return hooks;
    const std::shared_ptr<CSExpressionGraph> g = graph;
    hooks.keys = [g] { return g->exprKeyArray(); };
    hooks.recompileAllAndReloadOrder = [g] { reorder(*g); };
    hooks.clear = [g] {
        // Has to run before the graph is cleared, since afterwards exprArray is empty and there is
        // nothing left to call.
        for (const auto& e : g->exprArray())
            e->uninspectKind();
        g->clear();
    };
    hooks.setSendOSCQChanges = [g](bool send) {
        for (const auto& e : g->exprArray())
            e->setSendOSCQChanges(send);
    };
    hooks.resendKeys = [g] {
        for (const auto& e : g->exprArray())
            e->setKey(e->key());
    };
    hooks.leaveInsp = [g] {
        for (const auto& e : g->exprArray())
            e->uninspectKind();
    };
    hooks.snapshots = [g] {
        // Both lists are filled from one copy in one loop, so equal indexes mean the same
        // expression. The load hook pairs them by index again.
        std::pair<QVariantList, QStringList> out;
        for (const auto& e : g->exprArray()) {
            out.first.append(e->createSnapshot());
            out.second.append(e->key());
        }
        return out;
    };
    hooks.load = [g](const QVariantList& snapshots, const QStringList& keys) {
        // The shortest list sets the limit: three snapshots with two keys load two expressions.
        // Within it, an entry that is not a map or has an empty key is skipped without stopping
        // the rest.
        const qsizetype n = std::min({snapshots.size(), keys.size(), ControlSurfaceView::kMaxLayoutEntries});
        QList<QVariantMap> made;
        made.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            if (snapshots.at(i).typeId() != QMetaType::QVariantMap || keys.at(i).isEmpty())
                continue;
            // The key list names the expression; its snapshot's own key may be stale.
            QVariantMap snapshot = snapshots.at(i).toMap();
            snapshot.insert(QStringLiteral("key"), keys.at(i));
            made.append(snapshot);
        }
        // Compiled once all are made: expressions listed before the names they read compile
        // without errors.
        g->createExpressionsForSnapshots(made);
    };
    hooks.applyVariableRename = [g](const QString& from, const QString& to) {
        // Changes texts only. The new names take effect once the expressions are recompiled and
        // reordered.
        for (const auto& e : g->exprArray())
            e->applyVariableRenameFrom(from, to);
    };
    hooks.rename = [g](const QString& from, const QString& to) -> std::optional<std::pair<QStringList, QStringList>> {
        const qsizetype i = indexOfKey(*g, from);
        if (i < 0 || to.isEmpty())
            return std::nullopt;
        const auto e = g->exprArray().at(i);
        // Read before setKey, because an expression's variable names can follow its key. The
        // caller gets the old and the new names. Whether `to` is already taken is not checked
        // here.
        const QStringList before = e->expressionVariableNames();
        e->setKey(to);
        g->reloadExpressionKeyArray();
        return std::make_pair(before, e->expressionVariableNames());
    };
    hooks.snapshotAndIndex = [g](const QString& key) -> std::optional<std::pair<QVariantMap, qsizetype>> {
        const qsizetype i = indexOfKey(*g, key);
        if (i < 0)
            return std::nullopt;
        return std::make_pair(g->exprArray().at(i)->createSnapshot(), i);
    };
    hooks.restore = [g, view](const QVariantMap& snapshot, qsizetype index) {
        const auto e = g->createExpressionForSnapshot(snapshot);
        if (!e)
            return false;
        // Creation appends, so the expression is moved from the last place to its old one:
        // restoring a at 1 in [out, b] gives [out, b, a] and then [out, a, b]. The order is
        // rebuilt after the move because key positions break its ties.
        g->moveExpression(g->exprArray().size() - 1, index);
        reorder(*g);
        if (const auto v = view.lock())
            v->armOSCQueryPublishingForItem(e.get());
        return true;
    };
    hooks.remove = [g](const QString& key) {
        const qsizetype i = indexOfKey(*g, key);
        if (i < 0)
            return;
        // Deleting leaves the evaluation order and the remaining compiled texts as they were,
        // hence the rebuild.
        g->deleteExpressionAtIndex(i);
        reorder(*g);
    };
    // Shared, so copies of the hook use the same pass and table. Neither has a lock here, so calls
    // must not overlap.
    const auto state = std::make_shared<PublishState>();
    hooks.publishPass = [g, state](const QHash<QString, std::shared_ptr<UIBuilderItem>>& triggered) {
        state->triggered.clear();
        // Triggered items that are not a ControlSurfaceItem are dropped, as the pass takes only
        // that type.
        for (auto it = triggered.cbegin(); it != triggered.cend(); ++it)
            if (auto item = std::dynamic_pointer_cast<ControlSurfaceItem>(it.value()))
                state->triggered.insert(it.key(), std::move(item));
        state->pass(*g, g->items(), state->triggered);
    };
    return hooks;
}

std::shared_ptr<CSExpressionGraph> csConnectExpressionGraph(const std::shared_ptr<ControlSurfaceView>& view)
{
    if (!view)
        return nullptr;
    const std::weak_ptr<ControlSurfaceView> weak = view;
    auto graph = std::make_shared<CSExpressionGraph>(
        [weak] {
            CSItemList items;
            const auto v = weak.lock();
            // Once the panel is gone the graph simply sees no items; the key check below then
            // answers false, so no expression can be created.
            if (!v)
                return items;
            // A copy of its own: one sharing the list's storage would be read unordered with main's edits.
            const auto all = v->itemArrayUnshared();
            items.reserve(std::size_t(all.size()));
            for (const auto& item : all)
                if (auto side = std::dynamic_pointer_cast<ControlSurfaceItem>(item))
                    items.push_back(std::move(side));
            return items;
        },
        [weak](const QString& key) {
            const auto v = weak.lock();
            return v && v->isKeyUnique(key);
        });
    // The owner is set before the hooks are installed, so an expression created through them
    // already gets it.
    graph->setOwner(view->controlSurface());
    view->setExpressionHooks(csExpressionHooksFromGraph(graph, weak));
    return graph;
}
