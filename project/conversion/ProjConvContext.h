#pragma once
// What the conversions ask of the rest of the program: the blend-mode and video-effect
// libraries, the window-frame conversion, the curve and step-sequencer conversions and the
// canvas defaults. current() answers the application's own; tests build one by hand, so the
// dictionary rules stay pure functions of their input and this context.
// Threads: current() on the main thread; a context once made may be used on any thread.
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

struct ProjConvContext {
    // The blend-mode library's asset of exactly that name: its name, or nullopt.
    std::function<std::optional<QString>(const QString& name)> compModeAssetNamed;
    // The window rule: an old bottom-left "frm" becomes "tlFrm" (unchanged when unset).
    std::function<void(QVariantMap& windowSnap)> updateWindowSnapDict;
    // Core Image's display name of a filter; empty when unknown.
    std::function<QString(const QString& filterName)> ciFilterDisplayName;
    // The resource name of the video-effect library's Quartz Composer effect (type 2) of that
    // name; nullopt when the library has none.
    std::function<std::optional<QString>(const QString& name)> qcEffectResourceName;
    // Curve and step-sequencer conversions of the older plugin snapshots; nullopt gives nothing.
    std::function<std::optional<QVariantMap>(const QVariantMap& spline)> convertB7SplineDict;
    std::function<std::optional<QVariantMap>(qint64 shape)> convertB7WaveformType;
    std::function<std::optional<QVariantMap>(const QVariantMap& state)> convertB7StepSequencerSnapDict;

    // "defaultCanvasWidth", "defaultCanvasHeight", "defaultCanvasFPS".
    double canvasWidth = 1280;
    double canvasHeight = 720;
    double canvasFPS = 30;

    // The application's libraries, seams and user defaults. Main thread.
    static ProjConvContext current();
};
