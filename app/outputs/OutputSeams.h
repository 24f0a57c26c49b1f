#pragma once
// What the output views and windows call in subsystems above them, and where tests put their own
// screens.
#include "platform/foundation/PLSeam.h"

#include <QPointF>
#include <QtGlobal>

#include <memory>

class CanvasWindowCompositor;
class LayerGroupSpriteManager;
class QKeyEvent;

namespace OutputSeams {

// The layers subsystem's blend pass for a view's direct path (canvas pass switched off, the
// window showing the main output); unset, views keep reading their tap.
// Display-link threads.
inline const PLSeam<std::shared_ptr<CanvasWindowCompositor>()> makeWindowCompositor{"Output.makeWindowCompositor"};

// The UI items' class-wide key handler, for the keys an output window receives; it tells key-down
// from key-up by the event's type. Unset, the keys go nowhere. Main thread.
inline const PLSeam<void(QKeyEvent* event)> outputWindowKey{"Output.outputWindowKey"};

// Escape on an output window while the main screen (screen number 0) shows fullscreen output:
// the canvas settings' fullscreen toggle, which leaves it. Main thread.
inline const PLSeam<void()> fullscreenToggle{"Output.fullscreenToggle"};

// Whether the canvas settings window is on screen: over a fullscreen output the pointer then
// stays visible and the window keeps its handles. Unset, it counts as hidden. Main thread.
inline const PLSeam<bool()> canvasSettingsVisible{"Output.canvasSettingsVisible"};

// The mouse over an output window, handed to the canvas's layer-group layout editor (its sprite
// manager) while it shows its handles there. Points are canvas pixels; `modifiers` are the
// Qt::KeyboardModifiers of the press. The downs answer whether a sprite took the click; the
// others answer true. BgSpriteAction hands the editor's own background sprite its action.
// Main thread.
enum class LayoutEditorMouse { Over, Exit, Down, RightDown, Dragged, Up, RightUp, BgSpriteAction };
inline const PLSeam<bool(const std::shared_ptr<LayerGroupSpriteManager>& editor, LayoutEditorMouse what,
                         const QPointF& canvasPoint, quint64 modifiers)>
    layoutEditorMouse{"Output.layoutEditorMouse"};

} // namespace OutputSeams
