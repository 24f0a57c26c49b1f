/*
 * Supplies the default controller lookup: a scan of the live windows' tabs that ends at the first
 * hit, so a controller held in no live window counts as gone.
 */
#include "ui/workspace/windows/WindowLayoutWindow.h"

bool WindowLayoutHost::controllerExists(const QString& key) const
{
    for (const WindowLayoutWindow* window : liveWindows()) {
        if (window && window->tabControllerKeys().contains(key))
            return true;
    }
    return false;
}
