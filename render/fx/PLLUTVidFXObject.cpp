/*
 * Runs each frame through a single lookup table, handing the scene the current table just before
 * it draws.
 */
#include "render/fx/PLLUTVidFXObject.h"

#include "render/fx/lut/PLLUTMTLComputeScene.h"

PLLUTVidFXObject::PLLUTVidFXObject(std::shared_ptr<M5CubeLUTLibrary> library)
    : LUTFXKind(1, QStringLiteral("LUT"), std::move(library)), lutScene_(PLLUTMTLComputeScene::create(renderDevice()))
{
}

// Out of line for the scene's type; the base's destructor tears down.
PLLUTVidFXObject::~PLLUTVidFXObject() = default;

bool PLLUTVidFXObject::_applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                                    const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer)
{
    // The constructor asks the base for one table, so index 0 is the only one used.
    lutScene_->setLut(tables[0]);
    return lutScene_->applyLUTToImg(input, output, commandBuffer);
}
