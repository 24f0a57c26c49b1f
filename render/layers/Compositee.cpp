/*
 * Holds the state for compositing one layer: geometry, crop, opacity, size mode, image buffer, and
 * the filters and holders that do the blending. Numeric setters refuse or clamp bad input, so
 * readers need not check it again. The buffer, the plain fields and the composition resources each
 * have their own lock. Quad vertices and the GLSL name are instead published as whole snapshots,
 * which readers borrow without a lock of this class. Teardown raises a flag that turns several
 * methods into no-ops or neutral answers, while the resources themselves last until the
 * destructor.
 */
#include "render/layers/Compositee.h"

#include "app/canvas/Canvas.h"
#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/basics/PLInternedString.h"
#include "platform/coreimage/CIFilter.h"

#include <cmath>

namespace {

bool bounded(double v)
{
    return std::isfinite(v) && std::fabs(v) <= Compositee::kMaxCoordinate;
}

// Negative widths and heights pass; copyRectVerticesToArray sorts the edges for them.
bool boundedRect(const QRectF& r)
{
    return bounded(r.x()) && bounded(r.y()) && bounded(r.width()) && bounded(r.height());
}

const QSizeF kHolderGridSize(8.0, 6.0);

} // namespace

// Four x, y pairs in the order _setQuadFilterCornersLocked reads them: bottom left (0, 480),
// bottom right (640, 480), top right (640, 0), top left (0, 0).
std::array<float, 8> Compositee::defaultQuadVertices()
{
    return {0.0f, 480.0f, 640.0f, 480.0f, 640.0f, 0.0f, 0.0f, 0.0f};
}

std::shared_ptr<Compositee> Compositee::create()
{
    return std::make_shared<Compositee>();
}

Compositee::Compositee()
    : layerSize_(Canvas::canvasDefaultSize()),
      quadVertices_(std::make_shared<const std::array<float, 8>>(defaultQuadVertices()))
{
    ciOpacityFilter_ = CIFilter::filterWithName(QStringLiteral("PLFilterAlpha"));
    ciQuadFilter_ = CIFilter::filterWithName(QStringLiteral("CIPerspectiveTransform"));
    ciCompHolder_ = CIFilterHolder::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("CIAdditionCompositing")),
                                                       kHolderGridSize);
    qcCompHolder_ = QCCompHolder::createWithFile(QString(), QCCompHolder::CompositionModeType, kHolderGridSize);
    // Comes after both the filter and the vertices exist, so the filter starts with the same quad.
    // No lock is needed, as no other thread can have the object yet.
    _setQuadFilterCornersLocked();
}

Compositee::~Compositee()
{
    // The holders are told of the teardown before their references are dropped below.
    if (!deleted_.load())
        prepareToBeDeleted();
    {
        std::lock_guard g(bufferLock_);
        buffer_.reset();
    }
    std::lock_guard g(compositionResourceLock_);
    ciOpacityFilter_.reset();
    ciQuadFilter_.reset();
    ciCompHolder_.reset();
    qcCompHolder_.reset();
}

std::shared_ptr<PLMTLTextureImage> Compositee::allocAndSafelyGetBuffer() const
{
    // The caller gets its own reference, so the image outlives a swap made by another thread.
    std::lock_guard g(bufferLock_);
    return buffer_;
}

void Compositee::safelySetBuffer(const std::shared_ptr<PLMTLTextureImage>& buffer)
{
    // Declared ahead of the locked scope so that it outlives the guard.
    std::shared_ptr<PLMTLTextureImage> old;
    {
        std::lock_guard g(bufferLock_);
        if (buffer_ == buffer)
            return;
        old = std::move(buffer_);
        buffer_ = buffer;
    }
    // The old image is released outside the lock (returning it to its pool may take the pool's).
}

QSizeF Compositee::layerSize() const
{
    std::lock_guard g(fieldLock_);
    return layerSize_;
}

void Compositee::setLayerSize(const QSizeF& size)
{
    // Zero is a valid size but a negative one is not, unlike in the rectangles; a refused size
    // leaves the old one in place.
    if (!bounded(size.width()) || !bounded(size.height()) || size.width() < 0.0 || size.height() < 0.0)
        return;
    std::lock_guard g(fieldLock_);
    layerSize_ = size;
}

QRectF Compositee::cleanApertureSettings() const
{
    std::lock_guard g(fieldLock_);
    return cleanApertureSettings_;
}

void Compositee::setCleanApertureSettings(const QRectF& r)
{
    if (!boundedRect(r))
        return;
    std::lock_guard g(fieldLock_);
    cleanApertureSettings_ = r;
}

QRectF Compositee::layerRect() const
{
    return layerRect_.load();
}

void Compositee::setLayerRect(const QRectF& rect)
{
    if (!boundedRect(rect))
        return;
    layerRect_.store(rect);
}

QRectF Compositee::cropRect() const
{
    return cropRect_.load();
}

void Compositee::setCropRect(const QRectF& rect)
{
    // kMaxCoordinate is not needed, because the clamp below bounds the result, but NaN has to be
    // stopped here as a clamp does not catch it.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    // Normalise, then keep the part inside the unit square (a crop outside it selects nothing).
    QRectF r = rect.normalized();
    // An x of 0.75 with width -0.5 is normalised to 0.25 to 0.75 and kept whole. A span from 2 to
    // 3 clamps to 1 at both ends, giving width 0.
    const double x0 = std::clamp(r.left(), 0.0, 1.0), x1 = std::clamp(r.right(), 0.0, 1.0);
    const double y0 = std::clamp(r.top(), 0.0, 1.0), y1 = std::clamp(r.bottom(), 0.0, 1.0);
    cropRect_.store(QRectF(x0, y0, x1 - x0, y1 - y0));
}

void Compositee::setOpacity(double opacity)
{
    // Only NaN is refused; infinities clamp like other values, so 1.7 and +infinity both give 1.
    if (std::isnan(opacity))
        return;
    opacity_.exchange(std::clamp(opacity, 0.0, 1.0));
}

void Compositee::setSizeMode(qint64 mode)
{
    if (mode < 0 || mode > 3)
        return;
    sizeMode_.store(mode);
}

QRectF Compositee::calculateBoundingRect() const
{
    if (deleted_.load())
        return QRectF(0.0, 0.0, 1.0, 1.0);
    if (!glQuadFlag_.load())
        return layerRect();
    const auto v = quadVertices_.borrow();
    QRectF r;
    // QRectF::united ignores a null rectangle, so each vertex is given a 1 by 1 size to make it
    // count. The result therefore reaches one unit past the largest vertex: the default quad gives
    // 641 by 481 at (0, 0).
    for (int i = 0; i < 4; ++i)
        r = r.united(QRectF((*v)[i * 2], (*v)[i * 2 + 1], 1.0, 1.0));
    return r;
}

void Compositee::setQuadVerticesFromArray(const float* vertices)
{
    if (!vertices || deleted_.load())
        return;
    // All eight values are checked before anything changes, so one bad coordinate leaves the whole
    // old quad in force.
    for (int i = 0; i < 8; ++i)
        if (!bounded(vertices[i]))
            return;
    // A new array is filled and swapped in, never the current one overwritten, since readers may
    // be borrowing that without the lock.
    auto next = std::make_shared<std::array<float, 8>>();
    std::copy(vertices, vertices + 8, next->begin());
    // Covers the publish and the filter update together; otherwise two setters could leave the
    // filter with the corners of one quad and the snapshot with the other.
    std::lock_guard g(compositionResourceLock_);
    quadVertices_.publish(std::move(next));
    _setQuadFilterCornersLocked();
}

// The caller holds compositionResourceLock_, except in the constructor.
void Compositee::_setQuadFilterCornersLocked()
{
    if (!ciQuadFilter_)
        return;
    const auto quad = quadVertices_.borrow();
    const auto& v = *quad;
    ciQuadFilter_->setValue(QVariant::fromValue(CIVector(v[0], v[1])), QStringLiteral("inputBottomLeft"));
    ciQuadFilter_->setValue(QVariant::fromValue(CIVector(v[2], v[3])), QStringLiteral("inputBottomRight"));
    ciQuadFilter_->setValue(QVariant::fromValue(CIVector(v[4], v[5])), QStringLiteral("inputTopRight"));
    ciQuadFilter_->setValue(QVariant::fromValue(CIVector(v[6], v[7])), QStringLiteral("inputTopLeft"));
}

void Compositee::copyQuadVerticesToArray(float* vertices) const
{
    // After teardown the caller's array is left untouched, so it should not be read as if filled.
    // It needs room for eight floats.
    if (!vertices || deleted_.load())
        return;
    const auto quad = quadVertices_.borrow();
    std::copy(quad->begin(), quad->end(), vertices);
}

void Compositee::copyRectVerticesToArray(float* vertices) const
{
    if (!vertices)
        return;
    const QRectF r = layerRect();
    // A negative extent swaps the edges: x 100 with width -40 gives 60 to 100.
    const double minX = r.width() < 0.0 ? r.x() + r.width() : r.x();
    const double maxX = r.width() < 0.0 ? r.x() : r.x() + r.width();
    const double minY = r.height() < 0.0 ? r.y() + r.height() : r.y();
    const double maxY = r.height() < 0.0 ? r.y() : r.y() + r.height();
    // Goes round the rectangle from its smallest corner, so (0, 0, 640, 480) gives 0,0, 640,0,
    // 640,480, 0,480. The default quad starts at the largest y instead.
    const float out[8] = {float(minX), float(minY), float(maxX), float(minY), float(maxX), float(maxY), float(minX), float(maxY)};
    std::copy(out, out + 8, vertices);
}

QString Compositee::glslCompName() const
{
    if (deleted_.load())
        return QString();
    const auto name = glslCompName_.borrow();
    return name ? *name : QString();
}

void Compositee::setGLSLCompName(const QString& name)
{
    if (deleted_.load())
        return;
    // Makes the comparison and the publish one step among setters, so an unchanged name publishes
    // nothing; the getter borrows without this lock.
    std::lock_guard g(compositionResourceLock_);
    if (*glslCompName_.borrow() != name)
        glslCompName_.publish(std::make_shared<const QString>(PLInternedString(name)));
}

std::shared_ptr<QCCompHolder> Compositee::qcCompHolder() const
{
    std::lock_guard g(compositionResourceLock_);
    return qcCompHolder_;
}

std::shared_ptr<CIFilterHolder> Compositee::ciCompHolder() const
{
    std::lock_guard g(compositionResourceLock_);
    return ciCompHolder_;
}

std::shared_ptr<CIFilter> Compositee::allocSafelyGetCIOpacityFilter() const
{
    std::lock_guard g(compositionResourceLock_);
    // This is the shared filter itself, so a value set on it is seen by others who hold it.
    return ciOpacityFilter_;
}

std::shared_ptr<CIFilter> Compositee::allocSafelyGetCIQuadFilter() const
{
    std::lock_guard g(compositionResourceLock_);
    // A copy, because setQuadVerticesFromArray rewrites the corners in place; the caller keeps the
    // quad as it was at this call.
    return ciQuadFilter_ ? ciQuadFilter_->copy() : nullptr;
}

std::shared_ptr<CIFilter> Compositee::allocSafelyGetCICompositionFilterAndPopUIItems() const
{
    std::lock_guard g(compositionResourceLock_);
    if (!ciCompHolder_)
        return nullptr;
    // Has to run before the filter is handed out, and under the same lock, so that teardown of the
    // holder cannot come in between.
    ciCompHolder_->popUIItemsToFilter();
    return ciCompHolder_->filter();
}

void Compositee::prepareToBeDeleted()
{
    {
        std::lock_guard g(compositionResourceLock_);
        if (ciCompHolder_)
            ciCompHolder_->prepareToBeDeleted();
        if (qcCompHolder_)
            qcCompHolder_->prepareToBeDeleted();
    }
    // Raised after the holders have been told. They stay allocated, so their getters still answer
    // them until the destructor runs.
    deleted_.store(true);
}
