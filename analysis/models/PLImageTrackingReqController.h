#pragma once
// Turns a detector's per-frame list of boxes, which carry no identity, into a stable set of
// tracked targets: new boxes are matched to known targets by overlap and by shape, a target lives
// on for a number of unmatched frames (its stickiness), one target is the current one, and the
// targets are kept in left-to-right order so "previous" and "next" move across the picture.
//
// Boxes are normalised image coordinates (0 to 1, origin at the bottom left).
//
// Threads: every operation may be called from any thread; each result is processed whole under
// the controller's lock, and the completed handler runs after the lock is released, so it may
// call target() and targets().
#include "platform/vision/PLVisionRequest.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

using PLTrackedObservation = std::shared_ptr<const PLVisionObservation>;

class PLImageTrackingTarget {
public:
    static std::shared_ptr<PLImageTrackingTarget> createWithObservation(PLTrackedObservation observation);

    PLTrackedObservation observation() const { return _observation.load(); }
    void setObservation(PLTrackedObservation observation) { _observation.store(std::move(observation)); }
    // The observation's box, or the zero rectangle without one.
    QRectF normBoundingBox() const;
    double confidence() const;
    uint64_t framesSinceLastTracked() const { return _framesSinceLastTracked.load(); }
    void setFramesSinceLastTracked(uint64_t frames) { _framesSinceLastTracked.store(frames); }

private:
    std::atomic<PLTrackedObservation> _observation;
    std::atomic<uint64_t> _framesSinceLastTracked{0};
};
using PLImageTrackingTargetPtr = std::shared_ptr<PLImageTrackingTarget>;

struct PLImageTrackingTargetMatch {
    PLImageTrackingTargetPtr newTarget;
    double isectConfidence = 0;
    double shapeConfidence = 0;
};

struct PLImageTrackingTargetMatchChoice {
    PLImageTrackingTargetPtr oldTarget;
    QList<std::shared_ptr<PLImageTrackingTargetMatch>> matches;
    // Removes that very match; nothing for none.
    void removeMatch(const std::shared_ptr<PLImageTrackingTargetMatch>& match);
};

// 0 for a zero box or no overlap; else the mean of the overlap's share of each box.
double PLTrackingIntersectionConfidence(const QRectF& a, const QRectF& b);
// 0 for a zero box; else the mean of the area ratio and the aspect ratio, each above 1 folded
// as 1 / r so a box twice the size scores as low as one half the size.
double PLTrackingShapeConfidence(const QRectF& a, const QRectF& b);
// -1, 0 or 1: ascending, so the better match sorts last.
int PLTrackingTargetMatchOrder(const PLImageTrackingTargetMatch& a, const PLImageTrackingTargetMatch& b);

class PLImageTrackingReqController;

// One frame's detection, bound to its controller; performing it feeds the result back.
class PLImageTrackingRequest {
public:
    PLVisionRequest& request() { return *_request; }
    const QImage& image() const { return _image; }
    // Runs the detector on the image and hands its observations to the controller (when it still
    // exists). A failed detection is a frame with no observations.
    void perform();

private:
    friend class PLImageTrackingReqController;
    std::unique_ptr<PLVisionRequest> _request;
    QImage _image;
    std::weak_ptr<PLImageTrackingReqController> _controller;
};

class PLImageTrackingReqController : public std::enable_shared_from_this<PLImageTrackingReqController> {
public:
    // More boxes than this in one frame are left out: a detector gone wild must not make the
    // matching quadratic in thousands.
    static constexpr int maxObservations = 1000;

    using RequestMaker = std::function<std::unique_ptr<PLVisionRequest>()>;
    using SetupHandler = std::function<void(PLVisionRequest&)>;
    using CompletedHandler = std::function<void(PLImageTrackingReqController&, const QImage&)>;

    static std::shared_ptr<PLImageTrackingReqController> create(RequestMaker requestMaker);

    // A new request for the image (nothing for a null image, or no detector); set up by the setup
    // handler. Nothing is performed here.
    std::unique_ptr<PLImageTrackingRequest> requestForImage(const QImage& image);

    PLImageTrackingTargetPtr target() const;
    void setTarget(PLImageTrackingTargetPtr target);
    QList<PLImageTrackingTargetPtr> targets() const;
    void selectNextTarget();
    void selectPrevTarget();
    void selectRandomTarget();

    void setSetupHandler(SetupHandler handler);
    void setCompletedHandler(CompletedHandler handler);
    uint64_t maxUntrackedFrameCount() const { return _maxUntrackedFrameCount.load(); }
    void setMaxUntrackedFrameCount(uint64_t count) { _maxUntrackedFrameCount.store(count); }

    // The result processing of one frame. Boxes that are empty or not finite are dropped.
    void detectionComplete(const QList<PLVisionObservation>& results, const QImage& sourceImage);

private:
    explicit PLImageTrackingReqController(RequestMaker requestMaker);

    mutable std::recursive_mutex _lock;
    QList<PLImageTrackingTargetPtr> _targets;
    PLImageTrackingTargetPtr _target;
    RequestMaker _requestMaker;
    mutable std::mutex _handlerLock;
    SetupHandler _setupHandler;
    CompletedHandler _completedHandler;
    std::atomic<uint64_t> _maxUntrackedFrameCount{10};
};
