#pragma once
// What launch and the UI-item render tick call in subsystems that are not wired in yet. The shell
// calls a subsystem directly once it exists; until then its step is skipped.
// The UI-item renderers run on the UI-item render loop's thread and must be safe there; the
// others run on the main thread.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QStringList>

namespace ShellSeams {

// Whether a composition compile started at launch still runs (the delayed launch waits).
inline const PLSeam<bool()> launchCompileInProgress{"Shell.launchCompileInProgress"};
// The starting-point window; returns once it is closed.
inline const PLSeam<void()> openStartingPointWindow{"Shell.openStartingPointWindow"};
// Opens a project file without a workspace snapshot.
inline const PLSeam<void(const QString& path)> openProject{"Shell.openProject"};
// The class-level render operation of each UI-item class, under the class's name, run by every
// render tick in the order of uiItemRendererOrder().
inline const PLNamedSeam<void()> uiItemRenderer{"Shell.uiItemRenderer"};

inline const QStringList& uiItemRendererOrder()
{
    static const QStringList order = {
        QStringLiteral("ButtonUIObject"), QStringLiteral("PopUpButtonUIObject"),
        QStringLiteral("SliderUIObject"), QStringLiteral("LocalPresetUIObject"),
        QStringLiteral("ColorWheel"),     QStringLiteral("ColorUI"),
        QStringLiteral("PositionUI"),     QStringLiteral("RectangleUI"),
    };
    return order;
}

} // namespace ShellSeams
