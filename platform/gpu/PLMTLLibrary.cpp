/*
 * Holds the GLSL sources of the built-in draw and copy shaders, and a table from names to shader
 * functions. frameworkLibrary() comes filled with the four built-in shaders, while
 * defaultLibrary() starts empty and is filled by callers through addFunction(). Both are shared by
 * the whole process, and the table is locked on each access.
 */
#include "platform/gpu/PLMTLLibrary.h"

namespace {

// Draw objects: 48-byte vertices (colour, position, texel coordinate, texture index), the
// projection as a uniform block at binding 1 and the quad's texture at unit 0.
const char* kDrawObjectVert = R"(#version 450 core
layout(location = 0) in vec4 inColor;
layout(location = 1) in vec4 inPosition;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in uint inTexIndex;
layout(std140, binding = 1) uniform PLMTLMVP { mat4 mvp; };
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) flat out uint vTexIndex;
void main()
{
    vColor = inColor;
    vTexCoord = inTexCoord;
    vTexIndex = inTexIndex;
    gl_Position = mvp * vec4(inPosition.xy, 0.0, 1.0);
}
)";

// Index 0xFFFFFFFF draws the plain vertex colour; any other value samples tex0. Coordinates come
// in texels and are divided by the texture size, so 32 in a texture 64 wide becomes 0.5. The texel
// is multiplied by the vertex colour, so white leaves it unchanged.
const char* kDrawObjectFrag = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex0;
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) flat in uint vTexIndex;
layout(location = 0) out vec4 fragColor;
void main()
{
    if (vTexIndex == 0xFFFFFFFFu) {
        fragColor = vColor;
        return;
    }
    vec2 size = vec2(textureSize(tex0, 0));
    fragColor = textureLod(tex0, vTexCoord / size, 0.0) * vColor;
}
)";

// The copier: four corners (clip space) and their texel coordinates in a uniform block.
const char* kCopierVert = R"(#version 450 core
layout(std140, binding = 0) uniform PLCopierQuad { vec4 pos[4]; vec4 tc[4]; };
layout(location = 0) out vec2 vTexCoord;
void main()
{
    vTexCoord = tc[gl_VertexID].xy;
    gl_Position = vec4(pos[gl_VertexID].xy, 0.0, 1.0);
}
)";

// In a copy at equal size the coordinates fall on texel centres: across 4 pixels they are 0.5,
// 1.5, 2.5 and 3.5, so even linear filtering returns the exact texels.
const char* kCopierFrag = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex0;
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = textureLod(tex0, vTexCoord / vec2(textureSize(tex0, 0)), 0.0);
}
)";

}

std::shared_ptr<PLMTLLibrary> PLMTLLibrary::frameworkLibrary()
{
    // A local static is initialised once, and other threads wait for it, so nobody sees the
    // library half filled.
    static const std::shared_ptr<PLMTLLibrary> lib = [] {
        auto l = std::make_shared<PLMTLLibrary>();
        l->addFunction(QStringLiteral("CustomMetalViewVertShader"), PLMTLFunctionType::Vertex, kDrawObjectVert);
        l->addFunction(QStringLiteral("CustomMetalViewFragShader"), PLMTLFunctionType::Fragment, kDrawObjectFrag);
        l->addFunction(QStringLiteral("CopierMTLSceneVertShader"), PLMTLFunctionType::Vertex, kCopierVert);
        l->addFunction(QStringLiteral("CopierMTLSceneFragShader"), PLMTLFunctionType::Fragment, kCopierFrag);
        return l;
    }();
    return lib;
}

std::shared_ptr<PLMTLLibrary> PLMTLLibrary::defaultLibrary()
{
    static const std::shared_ptr<PLMTLLibrary> lib = std::make_shared<PLMTLLibrary>();
    return lib;
}

void PLMTLLibrary::addFunction(const QString& name, PLMTLFunctionType type, const QByteArray& glslSource)
{
    // Built before locking to keep the lock short. A name already present is replaced, while
    // holders of the old function keep theirs.
    auto fn = std::make_shared<PLMTLFunction>(name, type, glslSource);
    std::lock_guard<std::mutex> g(lock_);
    functions_.insert(name, std::move(fn));
}

std::shared_ptr<PLMTLFunction> PLMTLLibrary::newFunctionWithName(const QString& name) const
{
    std::lock_guard<std::mutex> g(lock_);
    // An unknown name gives a null pointer. Despite the method's name, repeated calls return the
    // same shared function.
    return functions_.value(name);
}

QStringList PLMTLLibrary::functionNames() const
{
    std::lock_guard<std::mutex> g(lock_);
    QStringList names = functions_.keys();
    // Sorted so that the result does not depend on the container's own order.
    names.sort();
    return names;
}
