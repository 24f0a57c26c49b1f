#pragma once
// Turns a shader document into a GLSL 4.50 core program: a full-picture vertex stage and the
// document's fragment body behind a prelude that declares its inputs, buffers, imported
// images and built-ins in one std140 uniform block (fragment buffer 0) and sampler units, and
// gives the image functions. The body's older idioms (gl_FragColor, texture2D, varying) are
// renamed; #line keeps compiler messages on the file's own line numbers.
// Pure; any thread.
#include "platform/isf/ISFMSLDoc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Where a value sits in the uniform block.
struct ISFUniformSlot {
    enum Kind { Float, Int, Bool, Vec2, Vec4 };
    Kind kind = Float;
    int offset = 0;
};

// An image the shader samples: an image-like input, a pass target or an imported image.
struct ISFImageSlot {
    enum Source { Input, Target, Imported };
    QString name;
    Source source = Input;
    int unit = 0;
    int rectOffset = 0;   // vec4: texture coordinate origin and step
    int sizeOffset = 0;   // vec2: picture size in pixels
};

struct ISFGLSLProgram {
    QByteArray vertexSource;
    QByteArray fragmentSource;
    QHash<QString, ISFUniformSlot> uniforms;   // inputs and built-ins by name
    QList<ISFImageSlot> images;
    int blockSize = 0;
    // Whether the body is sure to give every pixel of every picture alpha 1 (false when that
    // cannot be told).
    bool opaqueOutput = false;
};

class ISFGLSLTranslator {
public:
    static constexpr int uniformBinding = 16;   // fragment buffer 0
    static ISFGLSLProgram translate(const ISFMSLDoc& doc);
};
