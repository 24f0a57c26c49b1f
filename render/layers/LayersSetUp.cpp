/*
 * Connects the layer classes to the canvas, media and audio code through function seams, so that
 * those parts can make and query layers' objects without depending on the classes here. The set-up
 * runs once, guarded by a flag, and has to come before the first layer. The other two functions
 * put layers on the main canvas, both by the same path: create, name, insert at the top, then set
 * the opacity and load the file.
 */
#include "render/layers/LayersSetUp.h"

#include "app/canvas/Canvas.h"
#include "audio/AudioSeams.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/MediaPlayerAudioSeams.h"
#include "media/players/MediaPlayersSeams.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/Compositor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerThumbGenerator.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSrcController.h"

#include <atomic>

namespace {
std::atomic<bool> gInitialized{false};
} // namespace

void LayersSetUp::initialize()
{
    // The exchange tests and sets the flag in one step, before the work below, so initialized()
    // answers true from the moment the set-up begins.
    if (gInitialized.exchange(true))
        return;
    Compositor::installAsCanvasCompositor();
    LayerThumbGenerator::installAsCanvasThumbGenerator();
    LayerGroupController::initialize();
    CompositeeController::initialize();
    CompositeeQuad::initialize();
    CompositeeQuadVertex::initialize();
    MediaPlayersSeams::makeMoviePlayer.set([]() -> std::shared_ptr<MediaPlayer> { return MediaPlayerAVF::create(); });
    MediaPlayerAudioSeams::install();
    // Level displays that follow a layer's published device read the layer's own levels.
    AudioSeams::liveLayers.set([] {
        // The list holds shared pointers, so the layers in it stay alive while the audio side
        // walks it.
        QList<std::shared_ptr<MirxObject>> layers;
        for (const auto& layer : Layer::liveLayers())
            layers.append(layer);
        return layers;
    });
    AudioSeams::layerAudioLevels.set([](MirxObject* object, float* levels, bool preFader) -> quint64 {
        // An object of another class, or null, fails the cast and reports 0 channels, with the
        // levels buffer left untouched.
        const auto* layer = dynamic_cast<const Layer*>(object);
        return layer ? layer->getAudioLevels(levels, preFader) : 0;
    });
    // Read once, before any layer is made.
    (void)Layer::layerFrameRate();
}

bool LayersSetUp::initialized()
{
    return gInitialized.load();
}

void LayersSetUp::addDemoLayers()
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas)
        return;
    const struct {
        PLGeneratedPictureFile::Pattern pattern;
        QColor color;
        const char* name;
        double opacity;
    } pictures[] = {
        {PLGeneratedPictureFile::bars, QColor(200, 200, 200), "Bars", 1.0},
        {PLGeneratedPictureFile::gradient, QColor(40, 90, 255), "Gradient", 0.7},
    };
    // Bars goes in first and Gradient is then inserted above it at index 0, so the array runs from
    // the bottom up.
    for (const auto& p : pictures) {
        auto layer = Layer::create();
        if (!layer)
            return;
        // The name comes before the insertion, so the layer already has its nodes and taps when
        // the canvas gets it.
        layer->setLayerName(canvas->generateUniqueLayerName());
        // The newest layer goes on top.
        canvas->insertLayers({layer}, 0, nullptr);
        layer->setValue(p.opacity, QStringLiteral("compOpacity"));
        layer->loadFile(PLGeneratedPictureFile::create(p.pattern, p.color, QString::fromLatin1(p.name)));
    }
}

void LayersSetUp::addLayersPlayingFiles(const QStringList& paths)
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas)
        return;
    // Inserted at the top in reverse, so the first file ends up on top.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        // Looked up before a layer is made, so a path without a file leaves no empty layer behind.
        auto file = PLFileManager::defaultManager()->fileAtPath(*it);
        if (!file) {
            PLLog("err: no media file at %s, not played", PLLogBoundedPath(*it).constData());
            continue;
        }
        auto layer = Layer::create();
        if (!layer)
            return;
        layer->setLayerName(canvas->generateUniqueLayerName());
        // For the paths a, b, c the layers go in as c, b, a, each at index 0, which leaves a on
        // top and c at the bottom.
        canvas->insertLayers({layer}, 0, nullptr);
        // Layers over the bottom one at half opacity, so that every file shows.
        if (it != paths.crbegin())
            layer->setValue(0.5, QStringLiteral("compOpacity"));
        layer->loadFile(file);
    }
}
