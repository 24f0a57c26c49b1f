#pragma once
// Where the workspace's drag-tab windows hand their tab drags; tests run the drags themselves.
#include "platform/foundation/PLSeam.h"

#include <QtCore/qnamespace.h>

class DragTabDestView;
class DragTabMimeData;
class QPoint;

namespace WorkspaceSeams {

// Runs a tab drag out of `source` with `data` (borrowed for the call) and answers the drop action
// (Qt::IgnoreAction when nobody took it), leaving the screen point it ended at in `endPoint`.
// Unset, DragTabDestView::execDrag runs it. Main thread.
inline const PLSeam<Qt::DropAction(DragTabDestView* source, DragTabMimeData* data, QPoint* endPoint)> runTabDrag{
    "Workspace.runTabDrag"};

} // namespace WorkspaceSeams
