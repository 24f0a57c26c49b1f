/*
 * Registers the thumbnail shaders and builds the scene that draws with them. registerShaders must
 * run before createWithDevice, which looks both functions up by name. In the fragment shader,
 * texture index 0xFFFFFFFF marks a plain quad; otherwise the coordinates are in pixels and are
 * divided by the texture's size, so x = 960 in a 1920 wide picture samples at 0.5.
 */
#include "render/layers/LayerThumbDrawObjectScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLLibrary.h"

#include <mutex>

namespace {

// Red marks an alpha entry: its alpha as grey; otherwise the picture's colour, opaque.
const char* kFrag = R"(#version 450 core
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
    vec4 t = textureLod(tex0, vTexCoord / vec2(textureSize(tex0, 0)), 0.0);
    fragColor = vColor.r > 0.5 ? vec4(t.aaa, 1.0) : vec4(t.rgb, 1.0);
}
)";

// Shared by registration, lookup and the constructor, which must agree on them.
const QString kVertName = QStringLiteral("LayerThumbDrawObjectSceneVertShader");
const QString kFragName = QStringLiteral("LayerThumbDrawObjectSceneFragShader");

} // namespace

void LayerThumbDrawObjectScene::registerShaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The vertex stage is the framework draw-object one; only the fragment differs.
        const auto vert = PLMTLLibrary::frameworkLibrary()->newFunctionWithName(QStringLiteral("CustomMetalViewVertShader"));
        const auto lib = PLMTLLibrary::defaultLibrary();
        lib->addFunction(kVertName, PLMTLFunctionType::Vertex, vert->source());
        lib->addFunction(kFragName, PLMTLFunctionType::Fragment, kFrag);
    });
}

LayerThumbDrawObjectScene::LayerThumbDrawObjectScene(const std::shared_ptr<PLMTLDevice>& device)
    : CMVMTLDrawObjectScene(device, kVertName, kFragName, QStringLiteral("LayerThumbDrawObjectScene"))
{
    // Without the clear, whatever the texture held before would show wherever no quad is drawn.
    renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
    renderPassDescriptor().colorAttachment.clearColor = {0, 0, 0, 1};
}

std::unique_ptr<LayerThumbDrawObjectScene> LayerThumbDrawObjectScene::createWithDevice(const std::shared_ptr<PLMTLDevice>& device)
{
    const auto lib = PLMTLLibrary::defaultLibrary();
    // Checked before construction, as the constructor has no way to return null.
    if (!device || !lib->newFunctionWithName(kVertName) || !lib->newFunctionWithName(kFragName)) {
        PLLog("ERR: missing func in %s", "-[LayerThumbDrawObjectScene initWithDevice:]");
        return nullptr;
    }
    return std::make_unique<LayerThumbDrawObjectScene>(device);
}
