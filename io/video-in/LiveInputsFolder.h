#pragma once
// The media library's "Live Inputs" folder (the live-input manager node, "vide"): one live-input
// item per capture input, in the registry's order, each with its device's unique ID as path and
// its input's display name as name, so that a performer drags a camera onto a layer like a movie.
// Screens and windows have folders of their own: "/DisplayInputs" (one item per display input, by
// its unique ID) and "/kWindowsInputs" (a folder per application, an item per window input, by
// its name); caching such an item starts the screen or enables the window, and unloading a
// window's item disables the window again unless the performer enabled it by hand.
// Refreshed when the devices are reloaded and when an input starts, stops or is renamed.
// Any thread.
#include <QString>

#include <memory>

class PLFileManager;
class WindowInput;

class LiveInputsFolder {
public:
    static void refresh();
    // Follows the registry from now on (main thread, once).
    static void observeRegistry();
    // A screen or window item being cached, and a window item unloaded (the media library's seams).
    static void startItem(qint64 type, const QString& path);
    static void stopItem(qint64 type, const QString& path);

    LiveInputsFolder() = delete;

private:
    static void refreshScreens(PLFileManager& manager);
    static void refreshWindows(PLFileManager& manager);
    static std::shared_ptr<WindowInput> windowInputForItem(const QString& path);
};
