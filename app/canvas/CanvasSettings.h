#pragma once
// The process-wide canvas settings: read once from the user defaults at set-up, written live by
// the preferences. Atomics (the size under its lock), so any thread may read them. Canvas answers
// each under the same name.
#include <QSizeF>
#include <QString>

class UserDefaults;

class CanvasSettings {
public:
    static void readSettings(const UserDefaults& defaults);
    static float canvasDefaultFPS();
    static bool setCanvasDefaultFPS(double fps);   // refuses 0, negative or non-finite rates
    static QSizeF canvasDefaultSize();
    static void setCanvasDefaultSize(const QSizeF& size);   // clamped to 1 ... max2DTextureSize()
    static bool displayDrivenRendererFlag();
    static void setDisplayDrivenRendererFlag(bool on);
    static bool applyFXToDuplicateFramesFlag();
    static void setApplyFXToDuplicateFramesFlag(bool on);
    // Canvas rendering switched off: the pass publishes the disabled picture instead.
    // readSettings takes "skipCanvasRender" (on only for 1).
    static bool skipCanvasRenderFlag();
    static void setSkipCanvasRenderFlag(bool on);
    // Largest texture side the renderer takes; 16384 until the GPU context says otherwise.
    static double max2DTextureSize();
    static void setMax2DTextureSize(double size);
    // Where the picture shown while rendering is skipped is read from (the "CanvasRenderingDisabled"
    // jpg of the resources by default); read by each new canvas at set-up.
    static QString canvasDisabledImagePath();
    static void setCanvasDisabledImagePath(const QString& path);

    CanvasSettings() = delete;
};
