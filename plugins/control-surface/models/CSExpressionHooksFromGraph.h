#pragma once
// The expression side of a panel: one CSExpressionGraph over the panel's items, reached by the
// panel only through its CSExpressionHooks. The hooks own the graph (so the panel does); the graph
// holds the panel weakly, through its items callback and key check.
//
// Threads: as the hooks say (editing on main, publishPass on "ControlSurfaceDS").
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"

#include <memory>

// Hooks over a graph; `view` (held weakly) arms restored expressions.
CSExpressionHooks csExpressionHooksFromGraph(const std::shared_ptr<CSExpressionGraph>& graph,
                                             const std::weak_ptr<ControlSurfaceView>& view = {});

// Makes the panel's graph (items = the panel's current items, keys checked by the panel, owner =
// the panel's plugin) and sets the panel's hooks from it. Null for a null panel.
std::shared_ptr<CSExpressionGraph> csConnectExpressionGraph(const std::shared_ptr<ControlSurfaceView>& view);
