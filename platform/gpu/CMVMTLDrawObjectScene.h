#pragma once
// A render scene that draws one draw object. By default it uses this layer's draw-object
// shaders (framework functions "CustomMetalViewVertShader" / "CustomMetalViewFragShader") with
// "over" blending of straight alpha; a subclass may name other functions of the default
// library, and is not valid() when they are missing.
// Configure on one thread; renders are serialised (see PLMTLRenderScene).
#include "platform/gpu/PLMTLRenderScene.h"

#include <QString>

#include <memory>
#include <mutex>

class CMVMTLDrawObject;

class CMVMTLDrawObjectScene : public PLMTLRenderScene {
public:
    explicit CMVMTLDrawObjectScene(std::shared_ptr<PLMTLDevice> device);
    // With vertex and fragment functions of the application's default library.
    CMVMTLDrawObjectScene(std::shared_ptr<PLMTLDevice> device, const QString& vertexFunction,
                          const QString& fragmentFunction, const QString& label);

    std::shared_ptr<CMVMTLDrawObject> drawObject() const;
    void setDrawObject(std::shared_ptr<CMVMTLDrawObject> drawObject);

protected:
    void renderCallback() override;

private:
    static PLMTLRenderPipelineDescriptor overDescriptor();
    mutable std::mutex lock_;
    std::shared_ptr<CMVMTLDrawObject> drawObject_;
};
