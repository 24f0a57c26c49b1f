#pragma once
// The media library's "Live Inputs" folder (the live-input manager node, "vide"): one live-input
// item per capture input, in the registry's order, each with its device's unique ID as path and
// its input's display name as name, so that a performer drags a camera onto a layer like a movie.
// Screens and windows have folders of their own: "/DisplayInputs" (one item per display input, by
// its unique ID) and "/kWindowsInputs" (a folder per application, an item per window input, by
// its name); caching such an item starts the screen or enables the window, and unloading a
// window's item disables the window again unless the performer enabled it by hand.
// "/Syphon" lists one item per tap of video received from other programs (type 32), by the
// tap's name, re-listed whenever such a tap comes, goes or is renamed.
// Refreshed when the devices are reloaded and when an input starts, stops or is renamed. Each
// folder is its children's delegate; a child whose input went leaves its folder and is purged
// unless a layer still holds it, which then shows it missing. Any thread.
#include "media/library/PLFile.h"

#include <QString>

#include <functional>
#include <memory>

class PLFileManager;
class WindowInput;

class LiveInputsFolder {
public:
    static void refresh();
    static void refreshSyphonFolder();
    // Follows the registry from now on (main thread, once).
    static void observeRegistry();
    // A screen or window item being cached, and a window item unloaded (the media library's seams).
    static void startItem(qint64 type, const QString& path);
    static void stopItem(qint64 type, const QString& path);

    LiveInputsFolder() = delete;

    // The window input a window item stands for: by its name, else by its application's folder
    // and window number; none while window capture is off.
    static std::shared_ptr<WindowInput> windowInputFor(const QString& path, const QString& name, int winNum);
    // The screens were listed again: each screen item's presence check (main thread).
    static void checkDisplayPresence();
    // Windows were listed or renamed: each window item whose layer sound changed tells players
    // (main thread).
    static void announceLayerAudio();

private:
    static void refreshScreens(PLFileManager& manager);
    static void refreshWindows(PLFileManager& manager);
    static void refreshSyphon(PLFileManager& manager);
    static std::shared_ptr<WindowInput> windowInputForItem(const QString& path);
    // Makes `items` the folder's children, it their delegate, and purges the children that left.
    static void replaceChildren(PLFileManager& manager, PLFile& folder, const PLFileArray& items,
                                const std::function<void(const PLFileArray&)>& set);
    // Items of `type` that no folder lists any more but a layer holds: told their input changed.
    static void refreshUnlisted(PLFileManager& manager, qint64 type, const PLFileArray& listed);
};
