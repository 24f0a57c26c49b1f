#pragma once
// The blend modes the blend scene knows, each a named GLSL function
//     vec4 <Name>(vec4 src, vec4 dst)
// over straight-alpha colours (src with the step's opacity already in its alpha), answering
// the straight-alpha result. The names are those of the composition-mode library ("Addition",
// "SourceAtop", ...); the Core Image layer's compositing filters use the same functions.
//
// Folders of blend files add modes of their own (addCompModeDirectoryURL): each "<Name>.glsl"
// defines the function vec4 <Name>(vec4 src, vec4 dst) and may use the built-in helpers; a first
// line "// text" is its summary. A file is skipped (logged) when its name is no GLSL identifier,
// starts with "pl" (the helpers' prefix), is a mode already known, is larger than 64 KiB, is not
// UTF-8, does not define its function, or its step program does not compile. The program is
// compiled as the file is read, so the render thread never compiles or logs for it and a mode
// that does not compile is never listed; a folder read before the render device exists (the
// launch reads the libraries first) leaves its modes to be compiled at first use, as the built-in
// modes are, where a failure only skips the step.
// Modes are only ever added: a changed file keeps the text first read until the next launch.
//
// Threads: the built-in list is fixed; added modes are published lock-free (readers on any
// thread, the render thread included, never wait); addCompModeDirectoryURL on one thread at a time
// (the main thread; never the render thread).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>

class PLMTLRenderPipelineState;

class MSLCompModeController {
public:
    struct CompMode {
        QString name;
        QString summary;   // one line for lists and inspectors
    };
    static constexpr int kMaxAddedModes = 256;
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    static MSLCompModeController& global();

    // In menu order: the built-ins ("Addition" first), then the added modes in the order read.
    QList<CompMode> compModes() const;
    QStringList compModeNames() const;
    bool hasCompModeNamed(const QString& name) const;

    // Reads the folder's blend files (file names in order, ignoring case); answers the names of
    // the modes added. A missing folder adds none.
    QStringList addCompModeDirectoryURL(const QString& folder);
    // The path a mode was read from; empty for a built-in or an unknown name.
    QString pathOfCompModeNamed(const QString& name) const;

    // The GLSL text defining every built-in mode's function and their helpers (no #version line).
    static QByteArray glslFunctionLibrary();
    // What a mode's shader needs: the built-in library, and for an added mode its own function.
    // Empty for an unknown name.
    QByteArray glslFunctionsForMode(const QString& name) const;
    // An added mode's step program, compiled when its file was read; null for any other name or
    // one read before the render device existed.
    std::shared_ptr<PLMTLRenderPipelineState> stepPipelineOfAddedMode(const QString& name) const;

    // Tests: a controller of its own (built-ins only).
    MSLCompModeController();

private:
    struct Added {
        CompMode mode;
        QByteArray function;
        QString path;
        std::shared_ptr<PLMTLRenderPipelineState> pipeline;
    };
    const Added* _added(const QString& name) const;

    QList<CompMode> modes_;
    // Written once each, then published by count_ (release); never changed afterwards.
    std::unique_ptr<std::array<Added, kMaxAddedModes>> added_;
    std::atomic<int> count_{0};
};
