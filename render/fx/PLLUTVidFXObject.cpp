#include "render/fx/PLLUTVidFXObject.h"

#include "platform/gpu/RenderProperties.h"
#include "render/fx/lut/PLLUTMTLComputeScene.h"

std::shared_ptr<PLLUTVidFXObject> PLLUTVidFXObject::createWithSharedContext(const std::shared_ptr<PLMTLDevice>&,
                                                                            const QSizeF&,
                                                                            std::shared_ptr<M5CubeLUTLibrary> library)
{
    return createEffect<PLLUTVidFXObject>(std::move(library));
}

PLLUTVidFXObject::PLLUTVidFXObject(std::shared_ptr<M5CubeLUTLibrary> library)
    : LUTFXObject(1, QStringLiteral("LUT"), std::move(library)),
      lutScene_(PLLUTMTLComputeScene::create(RenderProperties::global().device()))
{
}

PLLUTVidFXObject::~PLLUTVidFXObject()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString PLLUTVidFXObject::description() const
{
    return QStringLiteral("<PLLUTVidFXObject %1>").arg(name());
}

bool PLLUTVidFXObject::_applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                                    const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer)
{
    lutScene_->setLut(tables[0]);
    return lutScene_->applyLUTToImg(input, output, commandBuffer);
}

VidFXObject::Ptr PLLUTVidFXObject::copy() const
{
    if (deleted())
        return nullptr;
    auto c = createWithSharedContext(RenderProperties::global().device(), size(), library());
    c->setSize(size());
    c->loadSnapshot(createSnapshot());
    c->setName(name());
    return c;
}
