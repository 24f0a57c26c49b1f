#pragma once
// The pixel format every GL context of the process shares, and what is known of the GPUs.
// Any thread; installDefaultPixelFormat() before the QGuiApplication is built.
#include <QStringList>
#include <QSurfaceFormat>

class GLScene {
public:
    // OpenGL 4.5 core, 8-bit RGBA, double-buffered, swap interval 1.
    static QSurfaceFormat defaultPixelFormat();
    // Makes defaultPixelFormat Qt's default and lets Qt's own contexts share with ours. Call
    // at the start of main(), before the application object exists.
    static void installDefaultPixelFormat();
    // Vendor names of the display adapters (from /sys), else the GL vendor of the render
    // device; empty when neither is known.
    static QStringList gpuVendorArray();
    // True when no discrete GPU is known: an Intel-only machine or a software renderer.
    static bool integratedGPUFlag();
};
