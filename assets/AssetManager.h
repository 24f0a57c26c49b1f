#pragma once
// The asset manager's model: the four libraries in the order of its page pop-up, their loading
// at start-up and their saving at quit and after a project save. Its page (the Assets tab) sits
// above and reaches the libraries through typeController().
// Main thread.
#include "assets/AssetTypeController.h"

#include <QString>
#include <QStringList>

class AssetManager {
public:
    // "Composition Modes", "Number FX + Chains", "Text + Image Styles", "Video FX + Chains".
    static QStringList pageTitles();
    // The library of a page, null outside 0 to 3.
    static AssetTypeController* typeController(int index);

    // Loads the composition-mode, value-effect and text and image libraries (the video-effect
    // library loads with the effect kinds), connects the source elements' pop-ups and watches the
    // effect folders. Once; later calls do nothing.
    static void setUp();
    // Every library's file, written even when nothing changed (quit, project save).
    static void saveAll();
};
