/*
 * Matches each frame's boxes to the targets already known, so that a target keeps its identity as
 * a shared object while its observation is replaced. A request runs the detector and passes the
 * boxes to detectionComplete, which pairs them with old targets, settles contests, ages the
 * unmatched, adds newcomers, evicts the stale and re-sorts the list. The target list and the
 * current target are guarded by one recursive lock, the two handlers by a second plain one.
 * Handlers are copied out under that second lock and called after it is released.
 */
#include "analysis/models/PLImageTrackingReqController.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double area(const QRectF& r) { return r.width() * r.height(); }

// Exact comparison is intended: this recognises the default rectangle that normBoundingBox returns
// for a target without an observation.
bool isZero(const QRectF& r) { return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0; }

// Brings a ratio into the range up to 1 regardless of which box was the divisor: 2 becomes 0.5,
// and 0.5 stays 0.5.
double fold(double r) { return r > 1 ? 1 / r : r; }

// The origin is tested as well as the size, because a NaN x would make the left-to-right
// comparison meaningless, and an infinite width would pass the test for being above zero.
bool usable(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height())
        && r.width() > 0 && r.height() > 0;
}

int compare(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// At equal origins the centre decides, which puts the narrower box first: widths 0.05 and 0.1 at x
// 0.3 have centres 0.325 and 0.35.
bool leftOfRight(const PLImageTrackingTargetPtr& a, const PLImageTrackingTargetPtr& b)
{
    const QRectF ra = a->normBoundingBox(), rb = b->normBoundingBox();
    if (ra.x() != rb.x())
        return ra.x() < rb.x();
    return ra.x() + ra.width() / 2 < rb.x() + rb.width() / 2;
}

} // namespace

std::shared_ptr<PLImageTrackingTarget> PLImageTrackingTarget::createWithObservation(PLTrackedObservation observation)
{
    if (!observation)
        return nullptr;
    auto target = std::make_shared<PLImageTrackingTarget>();
    target->setObservation(std::move(observation));
    return target;
}

QRectF PLImageTrackingTarget::normBoundingBox() const
{
    // The pointer is loaded once, so the null test and the read use the same observation even if
    // another thread stores a new one in between.
    const auto o = observation();
    return o ? o->boundingBox : QRectF();
}

double PLImageTrackingTarget::confidence() const
{
    const auto o = observation();
    return o ? double(o->confidence) : 0.0;
}

void PLImageTrackingTargetMatchChoice::removeMatch(const std::shared_ptr<PLImageTrackingTargetMatch>& match)
{
    if (match)
        matches.removeAll(match);
}

// A 0.2 by 0.2 box inside a 0.2 by 0.4 one is covered wholly, while the larger is covered by half,
// so the result is (1 + 0.5) / 2 = 0.75.
double PLTrackingIntersectionConfidence(const QRectF& a, const QRectF& b)
{
    if (isZero(a) || isZero(b))
        return 0;
    const QRectF i = a.intersected(b);
    if (i.isEmpty())
        return 0;
    const double ia = area(i);
    return (ia / area(a) + ia / area(b)) / 2;
}

double PLTrackingShapeConfidence(const QRectF& a, const QRectF& b)
{
    // Rules out every zero divisor used below.
    if (isZero(a) || isZero(b) || area(b) == 0 || a.height() == 0 || b.height() == 0 || b.width() == 0)
        return 0;
    const double areaRatio = area(a) / area(b);
    const double aspectRatio = (a.width() / a.height()) / (b.width() / b.height());
    return (fold(areaRatio) + fold(aspectRatio)) / 2;
}

int PLTrackingTargetMatchOrder(const PLImageTrackingTargetMatch& a, const PLImageTrackingTargetMatch& b)
{
    const bool aShape = a.shapeConfidence >= 0.8, bShape = b.shapeConfidence >= 0.8;
    if (aShape && bShape) {
        if (std::abs(a.shapeConfidence - b.shapeConfidence) <= 0.1)
            return compare(a.isectConfidence, b.isectConfidence);
        return compare(a.shapeConfidence, b.shapeConfidence);
    }
    if (aShape != bShape)
        return compare(a.shapeConfidence, b.shapeConfidence);
    if (a.isectConfidence >= 0.7 || b.isectConfidence >= 0.7)
        return compare(a.isectConfidence, b.isectConfidence);
    return compare(a.shapeConfidence, b.shapeConfidence);
}

void PLImageTrackingRequest::perform()
{
    const auto results = _request ? _request->perform(_image, nullptr) : QList<PLVisionObservation>{};
    // The detector has run without the controller's lock. Locking the weak pointer keeps the
    // controller alive until its result processing returns.
    if (auto controller = _controller.lock())
        controller->detectionComplete(results, _image);
}

std::shared_ptr<PLImageTrackingReqController> PLImageTrackingReqController::create(RequestMaker requestMaker)
{
    return std::shared_ptr<PLImageTrackingReqController>(new PLImageTrackingReqController(std::move(requestMaker)));
}

PLImageTrackingReqController::PLImageTrackingReqController(RequestMaker requestMaker)
    : _requestMaker(std::move(requestMaker))
{
    _completedHandler = [](PLImageTrackingReqController&, const QImage&) { PLLog("default completed handler!"); };
}

std::unique_ptr<PLImageTrackingRequest> PLImageTrackingReqController::requestForImage(const QImage& image)
{
    if (image.isNull() || !_requestMaker)
        return nullptr;
    // Held while the maker and the setup handler run. The mutex is recursive, so a setup handler
    // may call target() or targets() on the same thread.
    std::lock_guard lock(_lock);
    auto request = std::make_unique<PLImageTrackingRequest>();
    request->_request = _requestMaker();
    if (!request->_request)
        return nullptr;
    request->_image = image;
    // A weak reference, so a pending request does not prolong the controller's life. It needs a
    // controller owned by a shared_ptr, which create() guarantees because the constructor is
    // private.
    request->_controller = weak_from_this();
    SetupHandler setup;
    {
        std::lock_guard handlers(_handlerLock);
        setup = _setupHandler;
    }
    if (setup)
        setup(*request->_request);
    return request;
}

PLImageTrackingTargetPtr PLImageTrackingReqController::target() const
{
    std::lock_guard lock(_lock);
    return _target;
}

// The target is not checked against the list. One that is not listed lasts until the next
// detectionComplete, which clears it and picks the largest box instead.
void PLImageTrackingReqController::setTarget(PLImageTrackingTargetPtr target)
{
    std::lock_guard lock(_lock);
    _target = std::move(target);
}

QList<PLImageTrackingTargetPtr> PLImageTrackingReqController::targets() const
{
    std::lock_guard lock(_lock);
    return _targets;
}

void PLImageTrackingReqController::selectNextTarget()
{
    std::lock_guard lock(_lock);
    const qsizetype n = _targets.size();
    if (n < 2)
        return;
    const qsizetype at = _target ? _targets.indexOf(_target) : -1;
    // No current target, or an unlisted one, starts at the first; otherwise the index wraps, so
    // with three targets index 2 goes to 0.
    _target = _targets[at < 0 ? 0 : (at + 1) % n];
}

void PLImageTrackingReqController::selectPrevTarget()
{
    std::lock_guard lock(_lock);
    const qsizetype n = _targets.size();
    if (n < 2)
        return;
    const qsizetype at = _target ? _targets.indexOf(_target) : -1;
    // Both index 0 and "not found" (-1) go to the last target.
    _target = _targets[at <= 0 ? n - 1 : at - 1];
}

void PLImageTrackingReqController::selectRandomTarget()
{
    std::lock_guard lock(_lock);
    const qsizetype n = _targets.size();
    if (n < 1)
        return;
    const long r = ::random();
    auto index = qsizetype(double(n) * double(r) / 2147483647.0);
    // The largest value random() returns makes the quotient exactly n, one past the end: with four
    // targets index 4 is brought back to 3.
    _target = _targets[std::min(index, n - 1)];
}

void PLImageTrackingReqController::setSetupHandler(SetupHandler handler)
{
    std::lock_guard lock(_handlerLock);
    _setupHandler = std::move(handler);
}

void PLImageTrackingReqController::setCompletedHandler(CompletedHandler handler)
{
    std::lock_guard lock(_handlerLock);
    _completedHandler = std::move(handler);
}

void PLImageTrackingReqController::detectionComplete(const QList<PLVisionObservation>& results, const QImage& sourceImage)
{
    {
        std::lock_guard lock(_lock);
        const QList<PLImageTrackingTargetPtr> oldTargets = _targets;
        QList<PLImageTrackingTargetPtr> newTargets;
        for (const auto& result : results) {
            // Counts accepted boxes only, so unusable ones do not use up the limit.
            if (newTargets.size() >= maxObservations)
                break;
            if (usable(result.boundingBox))
                newTargets.append(PLImageTrackingTarget::createWithObservation(std::make_shared<const PLVisionObservation>(result)));
        }

        using MatchPtr = std::shared_ptr<PLImageTrackingTargetMatch>;
        const auto ascending = [](const MatchPtr& a, const MatchPtr& b) { return PLTrackingTargetMatchOrder(*a, *b) < 0; };
        QList<PLImageTrackingTargetMatchChoice> choices;
        for (const auto& old : oldTargets) {
            PLImageTrackingTargetMatchChoice choice{old, {}};
            const QRectF a = old->normBoundingBox();
            for (const auto& fresh : newTargets) {
                const QRectF b = fresh->normBoundingBox();
                const double isect = PLTrackingIntersectionConfidence(a, b);
                const double shape = PLTrackingShapeConfidence(a, b);
                // Either criterion is enough: overlap keeps a target whose box changes shape, and
                // shape keeps one that jumped to a place where the boxes no longer overlap.
                if (isect >= 0.7 || shape >= 0.8)
                    choice.matches.append(std::make_shared<PLImageTrackingTargetMatch>(PLImageTrackingTargetMatch{fresh, isect, shape}));
            }
            std::stable_sort(choice.matches.begin(), choice.matches.end(), ascending);
            choices.append(std::move(choice));
        }

        // Each new box goes to at most one old target: the one it suits best keeps it, the others
        // fall back to their next-best box. Every round removes at least one match, so it ends.
        for (;;) {
            // The current favourite of each old target that still has candidates.
            QList<MatchPtr> lasts;
            for (const auto& choice : choices)
                if (!choice.matches.isEmpty())
                    lasts.append(choice.matches.last());
            PLImageTrackingTargetPtr contested;
            for (qsizetype i = 0; i < lasts.size() && !contested; ++i)
                for (qsizetype j = 0; j < i; ++j)
                    if (lasts[j]->newTarget == lasts[i]->newTarget) {
                        contested = lasts[i]->newTarget;
                        break;
                    }
            if (!contested)
                break;
            QList<MatchPtr> rivals;
            for (const auto& m : lasts)
                if (m->newTarget == contested)
                    rivals.append(m);
            std::stable_sort(rivals.begin(), rivals.end(), ascending);
            rivals.removeLast();
            // Each match object belongs to one choice, so removing it by pointer affects only the
            // loser's own list, whose next-best match then becomes its last.
            for (const auto& loser : rivals)
                for (auto& choice : choices)
                    choice.removeMatch(loser);
        }

        for (const auto& choice : choices) {
            if (!choice.matches.isEmpty()) {
                choice.oldTarget->setFramesSinceLastTracked(0);
                // The old target object takes over the new observation, so pointers that callers
                // hold, and the current target, stay good.
                choice.oldTarget->setObservation(choice.matches.last()->newTarget->observation());
            } else {
                choice.oldTarget->setFramesSinceLastTracked(choice.oldTarget->framesSinceLastTracked() + 1);
            }
        }

        for (const auto& fresh : newTargets) {
            const auto observation = fresh->observation();
            // Every new box has its own observation object, so pointer equality tells whether an
            // old target took it over. The rest become targets themselves.
            const bool absorbed = std::any_of(_targets.cbegin(), _targets.cend(),
                                              [&](const PLImageTrackingTargetPtr& t) { return t->observation() == observation; });
            if (!absorbed)
                _targets.append(fresh);
        }

        const uint64_t stickiness = maxUntrackedFrameCount();
        // With a stickiness of 3 a target goes on its third unmatched frame. With 0 even a target
        // just matched or added goes at once.
        _targets.removeIf([&](const PLImageTrackingTargetPtr& t) { return t->framesSinceLastTracked() >= stickiness; });
        if (_target && !_targets.contains(_target))
            _target = nullptr;

        // Only when nothing is current, so a larger newcomer does not take the selection away.
        if (!_target) {
            double best = 0;
            for (const auto& t : _targets) {
                const double a = area(t->normBoundingBox());
                if (a > best) {
                    best = a;
                    _target = t;
                }
            }
        }
        std::stable_sort(_targets.begin(), _targets.end(), leftOfRight);
    }
    CompletedHandler completed;
    {
        std::lock_guard handlers(_handlerLock);
        completed = _completedHandler;
    }
    if (completed)
        completed(*this, sourceImage);
}
