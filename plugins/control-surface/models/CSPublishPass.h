#pragma once
// One publish pass of a control surface for one control tick, on "ControlSurfaceDS": the items
// that changed since the last tick send their values and write their variables, then exactly the
// expressions those changes reach (and the forced ones) evaluate in the graph's order, each
// reading the results written before it in the same pass.
//
// The panel's part comes first: nothing while the plugin is deleted or restoring a snapshot, and
// the triggered items are drained (copied and emptied under the table's lock) before the call.
//
// Keep one instance per surface and call it every tick: its scratch tables keep their storage
// from pass to pass. A pass holds no lock of the graph while items and expressions run, so the
// main thread may add or delete expressions meanwhile; those are seen from the next pass on.
#include "plugins/control-surface/models/CSExpressionGraph.h"

#include <QHash>

#include <memory>
#include <vector>

using CSTriggeredItems = QHash<QString, std::shared_ptr<ControlSurfaceItem>>;

class CSPublishPass {
public:
    struct Outcome {
        int publishedItems = 0;
        int evaluatedExpressions = 0;
        bool fullVariables = false;  // some expression was forced
    };

    // triggered: the items drained from the panel's table (key → item). allItems: every item of
    // the surface, read only when an expression is forced.
    Outcome operator()(CSExpressionGraph& graph, const CSItemList& allItems, const CSTriggeredItems& triggered);
    static Outcome run(CSExpressionGraph& graph, const CSItemList& allItems, const CSTriggeredItems& triggered)
    {
        CSPublishPass pass;
        return pass(graph, allItems, triggered);
    }

    // What the last pass ended with (the variables it read and wrote).
    const CSVariableDict& variables() const { return _variables; }

private:
    CSVariableDict _variables;
    CSVariableDict _outputs;
    QStringList _changed;
    std::vector<char> _marked;
    std::vector<std::shared_ptr<CSExpression>> _found;
};
