#pragma once
// The Rendering pane's settings: the multisample count, the canvas and layer defaults new
// projects take, skipping the canvas render, effects on duplicate frames and the Quartz Composer
// content setting. Widget-free; main thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PLProgressSheet;

class PrefsRendering {
public:
    // What Restore Defaults removes ("QCAA" stays).
    static QStringList keys();

    static constexpr int kMaxMultisamples = 8;

    struct Shown {
        int msaa = 1;
        QString canvasWidth, canvasHeight, canvasFPS, layerFPS;
        bool skipCanvasRender = false;
        bool applyFXToDuplicateFrames = false;
        int qcWarningType = 0;
    };
    // Forced: every value goes back to its factory value and is applied. Absent "MSAAAmount" is
    // stored at once; the other absent keys only show their factory values.
    static Shown load(bool force);

    // Stored and applied; answers what the control then shows.
    static int setMultisampleCount(int count);   // clamped to 0 ... kMaxMultisamples
    static int multisampleCount();
    enum class Field { CanvasWidth, CanvasHeight, CanvasFPS, LayerFPS };
    // A math expression. Refused (nothing stored) when it is no number or not above 0; the
    // answer is then the value in force, else the value taken.
    static QString fieldUsed(Field field, const QString& text);
    static void setSkipCanvasRender(bool on);
    static void setApplyFXToDuplicateFrames(bool on);
    // True when the type changed (the caller then starts a new project).
    static bool setQCWarningType(int type);

    static double defaultLayerFPS();

    // Rebuilding the compiled-shader cache: forgets every shader it held, then compiles again each
    // one whose file still exists, off main, showing the file and the share done on the sheet,
    // and closes it; `done` then runs on main. False (nothing done) while one is in flight.
    static bool rebuildShaderCache(std::shared_ptr<PLProgressSheet> sheet, std::function<void()> done);
    static bool shaderCacheRebuildInFlight();
};
