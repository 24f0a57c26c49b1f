#pragma once
// The blend modes the blend scene knows, each a named GLSL function
//     vec4 <Name>(vec4 src, vec4 dst)
// over straight-alpha colours (src with the step's opacity already in its alpha), answering
// the straight-alpha result. The names are those of the composition-mode library ("Addition",
// "SourceAtop", ...); the Core Image layer's compositing filters use the same functions.
// Any thread: the list is fixed when the controller is made.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class MSLCompModeController {
public:
    struct CompMode {
        QString name;
        QString summary;   // one line for lists and inspectors
    };

    static const MSLCompModeController& global();

    // In menu order; "Addition" first.
    const QList<CompMode>& compModes() const { return modes_; }
    QStringList compModeNames() const;
    bool hasCompModeNamed(const QString& name) const;

    // The GLSL text defining every mode's function and their helpers (no #version line).
    static QByteArray glslFunctionLibrary();

private:
    MSLCompModeController();
    QList<CompMode> modes_;
};
