#pragma once
// Compiles every shader known at launch before the first frame, behind a progress sheet on a
// transparent, click-through window centred on the main screen. The shaders known now are the
// GPU layer's own programs (vertex/fragment pairs and kernels of the framework and default
// libraries); ISF documents join once the shader-document layer registers its compiler. The
// compiled-shader cache folder is cleared once per installation that lacks the marker
// "kISFMSLCacheAutoClearSem".
// Main thread only (it lets the main run loop run for 1 ms per shader).
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PLMTLDevice;
class UserDefaults;

class ShaderWarmUp {
public:
    // The shader-document layer: the paths to warm up (default shaders, then those found in
    // and below the application's ISF folders) and how to compile one into the cache.
    struct ISFCompiler {
        std::function<QStringList()> gatherPaths;
        std::function<void(const QString& path, const std::shared_ptr<PLMTLDevice>& device)> compile;
        std::function<void(const QString& cacheDirectory)> installPrimaryCache;
        std::function<void()> clearCache;   // none: the cache folder's contents are removed
    };
    static void setISFCompiler(ISFCompiler compiler);

    // The folder of compiled shaders ("ISFBinCache" under the program's cache folder).
    static QString cacheDirectory();
    // Clears the cache and sets the marker to 1 (synchronised) unless the marker already is 1;
    // true when it cleared.
    static bool clearCacheOnceIfNeeded(UserDefaults& defaults);
    // The progress window: 550 x 292, centred on the screen's frame (a null frame counts as zero).
    static QRectF progressWindowFrame(const QRectF& screenFrame);

    // One warm-up unit: the label shown on the sheet and the work.
    struct Entry {
        QString label;
        std::function<void()> compile;
    };
    // The GPU layer's own programs, linked with `device`'s share group.
    static QList<Entry> builtInEntries(const std::shared_ptr<PLMTLDevice>& device);

    // The whole warm-up; the sheet and its window come from CanvasSeams::beginShaderWarmUpSheet,
    // and without the panels they are left out.
    static void run(const std::shared_ptr<PLMTLDevice>& device);

    ShaderWarmUp() = delete;
};
