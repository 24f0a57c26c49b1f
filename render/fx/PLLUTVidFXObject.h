#pragma once
// The LUT effect ("LUT"): recolours every frame through one table of the cube LUT library,
// chosen on its pop-up ("lutAPUB"), with a PLLUTMTLComputeScene. A new effect has the Identity
// entry and processes from its first frame. See LUTFXObject for the table choice, reloads and
// the frame.
// Threads: as LUTFXObject.
#include "render/fx/LUTFXObject.h"

class PLLUTMTLComputeScene;
class PLMTLDevice;

class PLLUTVidFXObject : public LUTFXObject {
public:
    // initWithSharedContext:sized: — both ignored: the scene is made on the render device and the
    // first frame gives the size. library: nullptr for the shared one.
    static std::shared_ptr<PLLUTVidFXObject> createWithSharedContext(const std::shared_ptr<PLMTLDevice>& device,
                                                                     const QSizeF& size,
                                                                     std::shared_ptr<M5CubeLUTLibrary> library = nullptr);
    explicit PLLUTVidFXObject(std::shared_ptr<M5CubeLUTLibrary> library);   // use createWithSharedContext
    ~PLLUTVidFXObject() override;

    QString className() const override { return QStringLiteral("PLLUTVidFXObject"); }
    QString description() const override;
    bool hasScene() const override { return lutScene_ != nullptr; }
    PLLUTMTLComputeScene* lutScene() const { return lutScene_.get(); }
    Ptr copy() const override;

protected:
    bool _applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                      const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer) override;

private:
    std::unique_ptr<PLLUTMTLComputeScene> lutScene_;
};
