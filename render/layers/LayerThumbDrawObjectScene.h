#pragma once
// The scene that draws the layer thumbnail atlas: a draw-object scene with the thumbnail shaders
// ("LayerThumbDrawObjectSceneVertShader", "LayerThumbDrawObjectSceneFragShader" of the default
// library, registered by registerShaders). A textured quad coloured black shows its picture's
// colour, one coloured red its alpha as grey; a plain quad shows its colour. It clears to opaque
// black, so empty cells stay black.
// Made and rendered on the rendering thread of the canvas pass (serialised by its generator).
#include "platform/gpu/CMVMTLDrawObjectScene.h"

#include <memory>

class LayerThumbDrawObjectScene : public CMVMTLDrawObjectScene {
public:
    // Null, with a log line, when the shaders are missing.
    static std::unique_ptr<LayerThumbDrawObjectScene> createWithDevice(const std::shared_ptr<PLMTLDevice>& device);
    explicit LayerThumbDrawObjectScene(const std::shared_ptr<PLMTLDevice>& device);

    // Puts the two shaders into the default library (once; any thread).
    static void registerShaders();
};
