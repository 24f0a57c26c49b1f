#pragma once
// The media library's "Live Inputs" folder (the live-input manager node, "vide"): one live-input
// item per capture input, in the registry's order, each with its device's unique ID as path and
// its input's display name as name, so that a performer drags a camera onto a layer like a movie.
// Refreshed when the devices are reloaded and when an input starts, stops or is renamed.
// Any thread.
#include <QString>

class LiveInputsFolder {
public:
    static void refresh();
    // Follows the registry from now on (main thread, once).
    static void observeRegistry();

    LiveInputsFolder() = delete;
};
