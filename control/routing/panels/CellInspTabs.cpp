#include "control/routing/panels/CellInspTabs.h"

// Out of line, so that the interfaces' type information lives in one object file.
CellInspectorOwner::~CellInspectorOwner() = default;
CellInspectorTab::~CellInspectorTab() = default;
