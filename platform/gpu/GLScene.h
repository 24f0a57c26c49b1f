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
    // The thread count a software rasterizer (Mesa's llvmpipe, which reads LP_NUM_THREADS as the
    // first context is made) is to run with on a machine of `cores` cores, or empty to leave it
    // be: a count the user set is kept. Left alone it starts a thread per core, and a busy show
    // then takes the cores movie decode, JACK and the interface need; so it gets the machine's
    // cores less a few kept free (two, and one more for every eight cores).
    static QByteArray softwareRendererThreads(int cores, const QByteArray& userSet);
    // Applies it to this process: before the application object exists. GPU drivers ignore it.
    static void limitSoftwareRendererThreads();
    // Vendor names of the display adapters (from /sys), else the GL vendor of the render
    // device; empty when neither is known.
    static QStringList gpuVendorArray();
    // True when no discrete GPU is known: an Intel-only machine or a software renderer.
    static bool integratedGPUFlag();
};
