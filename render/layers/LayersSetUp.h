#pragma once
// The class set-up of the layers subsystem, run once by the shell before the main canvas is made:
// new canvases get the layers' compositor, the tab controllers register their inspectors, the
// layer class reads its frame rate, and the audio engine is told how to list layers and read their
// levels. Main thread; later calls do nothing.
#include <QStringList>

class LayersSetUp {
public:
    static void initialize();
    static bool initialized();

    // The demo canvas (Mirx6 --demo-layers): two layers of generated pictures, colour bars and a
    // blue gradient over them at 70 % opacity, blended by the default mode, on the main canvas.
    // Main thread, after the main canvas is made; nothing without one.
    static void addDemoLayers();
    // One new layer per file (Mirx6 --play FILE), the first file on top and every layer over the
    // bottom one at half opacity, each loaded through the media library. A path that names no
    // file is logged and skipped. Main thread, as above.
    static void addLayersPlayingFiles(const QStringList& paths);

    LayersSetUp() = delete;
};
