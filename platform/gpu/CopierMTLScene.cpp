/*
 * Draws the source rectangle of one image into that of another as a single textured quad, recorded
 * on the caller's command buffer. copyImg checks its input, builds the pipeline on first use,
 * clears the destination region, asks placement where the picture goes and turns that rectangle
 * into clip-space corners. The pipeline and its failure flag belong to the scene and are guarded
 * by lock_, which copyImg holds from the pipeline check until it returns.
 */
#include "platform/gpu/CopierMTLScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>

CopierMTLScene::CopierMTLScene(std::shared_ptr<PLMTLDevice> device) : device_(std::move(device)) {}

std::mutex& CopierMTLScene::offPassLock()
{
    // One mutex for all scenes, unlike lock_. copyImg does not take it, so callers off the render
    // thread must.
    static std::mutex lock;
    return lock;
}

QRectF CopierMTLScene::placement(const QSizeF& sourceSize, const QRectF& d, bool allowScaling, int sizingMode)
{
    // Tested before allowScaling, so mode 4 works with scaling off too. The size of d is ignored;
    // what sticks out of it is cut by the scissor in copyImg.
    if (sizingMode == 4)
        return QRectF(d.topLeft(), sourceSize);
    const QRectF s(QPointF(0, 0), sourceSize);
    const int mode = allowScaling ? sizingMode : COM_PALUND_PLOPENSOURCE_PLSizingTool::Copy;
    return COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(s, d, mode);
}

bool CopierMTLScene::copyImg(const std::shared_ptr<PLMTLTextureImage>& source,
                             const std::shared_ptr<PLMTLTextureImage>& toImg, bool allowScaling, int sizingMode,
                             PLMTLCommandBuffer* cb)
{
    if (!source || !toImg || !cb || !source->texture() || !toImg->texture() || !device_) {
        PLLog("ERR: prereqs not met, %s", "CopierMTLScene::copyImg");
        return false;
    }
    const auto srcTex = source->texture();
    const auto dstTex = toImg->texture();
    // Compares textures, not images, because two image objects can share one. Sampling a texture
    // while drawing into it gives undefined results.
    if (srcTex == dstTex) {
        PLLog("ERR: cannot copy an image into its own texture in %s", "CopierMTLScene::copyImg");
        return false;
    }
    const QRectF S = source->srcRect();
    // Placement works on the clipped region: one 8 wide at x = 12 of a 16 wide texture counts as 4
    // wide.
    const QRectF D = toImg->srcRect().intersected(QRectF(0, 0, dstTex->width(), dstTex->height()));
    // Written as negated comparisons so that a NaN size is refused too.
    if (!(S.width() > 0) || !(S.height() > 0) || D.isEmpty())
        return false;

    std::lock_guard<std::mutex> g(lock_);
    if (!pipeline_ && !pipelineFailed_) {
        PLMTLRenderPipelineDescriptor d;
        auto lib = PLMTLLibrary::frameworkLibrary();
        d.vertexFunction = lib->newFunctionWithName(QStringLiteral("CopierMTLSceneVertShader"));
        d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("CopierMTLSceneFragShader"));
        d.label = QStringLiteral("CopierMTLScene");
        QString error;
        pipeline_ = PLMTLRenderPipelineState::create(d, &error);
        if (!pipeline_) {
            // Remembered so that later copies neither retry the build nor log it again.
            pipelineFailed_ = true;
            PLLog("ERR: unable to make PSO, %s", qPrintable(error));
        }
    }
    if (!pipeline_)
        return false;

    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = dstTex;
    auto encoder = cb->renderCommandEncoder(pass);
    if (!encoder)
        return false;
    // Rounds outwards: a region from 0.5 to 3.5 clears and draws within texels 0 to 3. The scissor
    // also cuts the overhang of a fill.
    const QRect region = D.toAlignedRect();
    encoder->clearRect(region, {0, 0, 0, 0});
    encoder->setScissorRect(region);

    const QRectF P = placement(S.size(), D, allowScaling, sizingMode);
    const bool sfh = source->flipH(), sfv = source->flipV();
    const bool dfh = toImg->flipH(), dfv = toImg->flipV();
    const double W = dstTex->width(), H = dstTex->height();
    struct Quad {
        float pos[4][4];
        float tc[4][4];
    } q{};
    // In this order the strip's triangles, corners 0-1-2 and 1-2-3, cover the whole rectangle.
    const double corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};   // (u right, v down)
    for (int i = 0; i < 4; ++i) {
        const double u = corners[i][0], v = corners[i][1];
        const double px = P.x() + (dfh ? 1 - u : u) * P.width();
        const double py = P.y() + (dfv ? 1 - v : v) * P.height();
        // Clip y = +1 is texture row 0 in these passes.
        q.pos[i][0] = float(2.0 * px / W - 1.0);
        // An 8 x 4 picture fitted into 16 x 16 has P = (0, 4, 16, 8), so its top edge gets 1 -
        // 8/16 = 0.5.
        q.pos[i][1] = float(1.0 - 2.0 * py / H);
        q.pos[i][3] = 1.0f;
        // Texture coordinates stay in texels of the source and are not divided by its size.
        q.tc[i][0] = float(S.x() + (sfh ? 1 - u : u) * S.width());
        q.tc[i][1] = float(S.y() + (sfv ? 1 - v : v) * S.height());
    }
    const bool oneToOne = std::fabs(P.width() - S.width()) < 1e-6 && std::fabs(P.height() - S.height()) < 1e-6;
    encoder->setRenderPipelineState(pipeline_);
    encoder->setVertexBytes(&q, sizeof q, 0);
    encoder->setFragmentTexture(srcTex, 0, !oneToOne);
    encoder->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();
    cb->noteWritten(srcTex);   // held until the copy completed
    return true;
}
