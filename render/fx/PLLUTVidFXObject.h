#pragma once
// The LUT effect ("LUT"): recolours every frame through one table of the cube LUT library,
// chosen on its pop-up ("lutAPUB"), with a PLLUTMTLComputeScene. A new effect has the Identity
// entry and processes from its first frame. See LUTFXObject for the table choice, reloads and
// the frame.
// Threads: as LUTFXObject.
#include "render/fx/LUTFXObject.h"

class PLLUTMTLComputeScene;

class PLLUTVidFXObject : public LUTFXKind<PLLUTVidFXObject> {
public:
    explicit PLLUTVidFXObject(std::shared_ptr<M5CubeLUTLibrary> library);   // use createWithSharedContext
    ~PLLUTVidFXObject() override;

    QString className() const override { return QStringLiteral("PLLUTVidFXObject"); }
    bool hasScene() const override { return lutScene_ != nullptr; }
    PLLUTMTLComputeScene* lutScene() const { return lutScene_.get(); }

protected:
    bool _applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                      const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer) override;

private:
    std::unique_ptr<PLLUTMTLComputeScene> lutScene_;
};
