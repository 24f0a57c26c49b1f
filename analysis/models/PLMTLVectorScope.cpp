#include "analysis/models/PLMTLVectorScope.h"

#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/ScopesLayout.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#include <cmath>
#include <cstring>

namespace {

const char* kVertHead = R"(#version 450 core
struct V { vec4 pos; vec2 uv; vec2 unused; };
layout(std430, binding = 0) readonly buffer Verts { V verts[]; };
layout(std430, binding = 2) readonly buffer U { uint raw[]; };
layout(binding = 1) uniform sampler2D frameTex;
out vec4 color;
)";

const char* kVertBody = R"(
void main()
{
    V v = verts[gl_VertexID];
    ivec2 src = ivec2(int(raw[0]), int(raw[1]));
    int plotMode = int(raw[8]);
    float elementSize = uintBitsToFloat(raw[9]), radius = uintBitsToFloat(raw[10]);
    float gain = uintBitsToFloat(raw[11]);
    bool colorize = (raw[12] & 0xFFu) != 0u;
    bool flipV = (raw[2] & 0xFFu) != 0u, flipH = ((raw[2] >> 8) & 0xFFu) != 0u;
    vec2 uv = vec2(flipH ? 1.0 - v.uv.x : v.uv.x, flipV ? v.uv.y : 1.0 - v.uv.y);
    ivec2 p = clamp(ivec2(uv * vec2(src)), ivec2(0), max(src - 1, ivec2(0)));
    vec3 c = clamp(texelFetch(frameTex, p, 0).rgb, 0.0, 1.0);
    vec2 xy = plotPosition(c, plotMode) * radius;
    vec2 half_ = vec2(float(int(raw[5])), float(int(raw[6]))) * 0.5;
    gl_Position = vec4(xy / half_, 0.0, 1.0);
    gl_PointSize = elementSize;
    color = vec4((colorize ? c : vec3(1.0)) * gain, gain);
}
)";

}

void PLMTLVectorScopeGeoController::setState(const GeoState& s)
{
    std::lock_guard<std::mutex> g(lock_);
    if (hasState_ && s == state_)
        return;
    const bool gridChanged = !hasState_ || s.grid != state_.grid;
    const bool typeChanged = !hasState_ || s.drawType != state_.drawType;
    state_ = s;
    hasState_ = true;
    const int W = std::max(0, s.grid.width()), H = std::max(0, s.grid.height());
    const bool drawable = (s.drawType == 0 || s.drawType == 1) && W > 0 && H > 0;
    if (!drawable) {
        indexCount_ = 0;
        return;
    }
    const size_t n = size_t(W) * size_t(H);
    auto pool = PLMTLPool::global();
    bool vertsDue = gridChanged || typeChanged, indicesDue = gridChanged || typeChanged;
    if (!vertices_ || vertices_->length() < n * sizeof(ScopesLayout::VectorVertex)) {
        vertices_ = pool ? pool->bufferWithLength(n * sizeof(ScopesLayout::VectorVertex), 0) : nullptr;
        vertsDue = true;
    }
    if (!indices_ || indices_->length() < (n + 1) * 4) {
        indices_ = pool ? pool->bufferWithLength((n + 1) * 4, 0) : nullptr;
        indicesDue = true;
    }
    if (!vertices_ || !indices_) {
        PLLog("ERR: rsrc nil, %s", "PLMTLVectorScopeGeoController::setState");
        indexCount_ = 0;
        return;
    }
    // Lines snake back along odd rows, so only the draw type's u changes between the two kinds.
    if (vertsDue) {
        auto* v = static_cast<ScopesLayout::VectorVertex*>(vertices_->contents());
        // A one-wide or one-high grid samples the middle instead of dividing by zero.
        const auto frac = [](int k, int count) { return count > 1 ? double(k) / (count - 1) : 0.5; };
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                auto& x = v[size_t(i) * W + j];
                std::memset(&x, 0, sizeof x);
                const double fu = frac(j, W), fv = frac(i, H);
                x.position[0] = float(fu * W);
                x.position[1] = float(fv * H);
                x.position[3] = 1.f;
                x.uv[0] = float((s.drawType == 1 && (i % 2)) ? 1.0 - fu : fu);
                x.uv[1] = float(1.0 - fv);
            }
        vertices_->didModifyRange(0, n * sizeof(ScopesLayout::VectorVertex));
        ++vertexBuilds_;
    }
    if (indicesDue) {
        auto* idx = static_cast<uint32_t*>(indices_->contents());
        for (size_t k = 0; k < n; ++k)
            idx[k] = uint32_t(k);
        idx[n] = 0xFFFFFFFFu;
        indices_->didModifyRange(0, (n + 1) * 4);
        ++indexBuilds_;
    }
    indexCount_ = int(n + 1);
}

PLMTLVectorScopeGeoController::GeoState PLMTLVectorScopeGeoController::state() const
{
    std::lock_guard<std::mutex> g(lock_);
    return state_;
}

int PLMTLVectorScopeGeoController::indexCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return indexCount_;
}

int PLMTLVectorScopeGeoController::vertexBuilds() const
{
    std::lock_guard<std::mutex> g(lock_);
    return vertexBuilds_;
}

int PLMTLVectorScopeGeoController::indexBuilds() const
{
    std::lock_guard<std::mutex> g(lock_);
    return indexBuilds_;
}

void PLMTLVectorScopeGeoController::executeInRenderEncoder(PLMTLRenderCommandEncoder* enc, PLMTLCommandBuffer* cb)
{
    std::lock_guard<std::mutex> g(lock_);
    if (indexCount_ <= 1 || !enc || !vertices_ || !indices_)
        return;
    auto verts = vertices_, idx = indices_;
    cb->addCompletedHandler([verts, idx] {});
    enc->setVertexBuffer(verts, 0, 0);
    auto* gl = enc->gl();
    const GLuint vao = enc->contextObjects()->emptyVertexArray();
    gl->glBindVertexArray(vao);
    gl->glVertexArrayElementBuffer(vao, idx->name());
    gl->glEnable(GL_PROGRAM_POINT_SIZE);
    if (state_.drawType == 1) {
        gl->glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        gl->glDrawElements(GL_LINE_STRIP, indexCount_, GL_UNSIGNED_INT, nullptr);
        gl->glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        // Neighbours of one colour make lines of no length: the dots keep flat areas visible.
        gl->glDrawElements(GL_POINTS, indexCount_ - 1, GL_UNSIGNED_INT, nullptr);
    } else if (state_.drawType == 0) {
        gl->glDrawElements(GL_POINTS, indexCount_ - 1, GL_UNSIGNED_INT, nullptr);
    }
    gl->glDisable(GL_PROGRAM_POINT_SIZE);
    gl->glVertexArrayElementBuffer(vao, 0);
}

std::unique_ptr<PLMTLVectorScope> PLMTLVectorScope::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    PLMTLScopes::addFunctionOnce("VectorScopeVertShader", PLMTLFunctionType::Vertex,
                                 QByteArray(kVertHead) + PLMTLScopes::kPlotPosition + kVertBody);
    PLMTLScopes::addFunctionOnce("VectorScopeFragShader", PLMTLFunctionType::Fragment, PLMTLScopes::kColorFragment);
    std::unique_ptr<PLMTLVectorScope> s(new PLMTLVectorScope(device));
    s->_useAdditivePipeline("VectorScopeVertShader", "VectorScopeFragShader", "PLMTLVectorScope");
    return s;
}

std::shared_ptr<PLMTLTextureImage> PLMTLVectorScope::createTextureForImage(
    const std::shared_ptr<PLMTLTextureImage>& image, const QSizeF& renderSize, PLMTLCommandBuffer* cb)
{
    if (!image || !cb || !image->texture())
        return nullptr;
    if (!_takes(PLMTLScopes::wholeFrameRefusal(*image, renderSize), *image, "PLMTLVectorScope::createTextureForImage"))
        return nullptr;
    const auto grid = ScopesLayout::vectorGrid(image->srcRect().size(), state_.maxAnalysisResolution);
    geo_.setState({state_.drawType, grid, state_.elementSize});
    auto tex = PLMTLPool::global()->rgbaFloatTexSized(renderSize);
    if (!tex)
        return nullptr;
    frame_ = image;
    renderPixels_ = QSize(tex->width(), tex->height());
    const bool ok = renderToTexture(tex, cb);
    frame_.reset();
    return ok ? tex : nullptr;
}

void PLMTLVectorScope::renderCallback()
{
    auto* enc = renderEncoder();
    ScopesLayout::VectorUniforms u;
    std::memset(&u, 0, sizeof u);
    const auto geo = geo_.state();
    u.srcWidth = int32_t(frame_->srcRect().width());
    u.srcHeight = int32_t(frame_->srcRect().height());
    u.flipV = frame_->flipV() ? 1 : 0;
    u.flipH = frame_->flipH() ? 1 : 0;
    u.gridWidth = geo.grid.width();
    u.gridHeight = geo.grid.height();
    u.renderWidth = renderPixels_.width();
    u.renderHeight = renderPixels_.height();
    u.drawType = geo.drawType;
    u.plotMode = state_.plotMode;
    u.elementSize = float(geo.elementSize);
    u.scopeRadius = float(std::min(renderPixels_.width(), renderPixels_.height())) / 2.f;
    u.gain = state_.shaderGain();
    u.colorize = state_.colorize ? 1 : 0;
    const float W = float(u.renderWidth), H = float(u.renderHeight);
    u.projection[0] = 2.f / W;
    u.projection[5] = 2.f / H;
    u.projection[10] = 0.5f;
    u.projection[14] = 0.5f;
    u.projection[15] = 1.f;
    enc->setVertexBytes(&u, sizeof u, 2);
    enc->setFragmentBytes(&u, sizeof u, 0);
    enc->setFragmentTexture(frame_->texture(), 1, false);
    auto frame = frame_;
    commandBuffer()->addCompletedHandler([frame] {});
    geo_.executeInRenderEncoder(enc, commandBuffer());
}
