/*
 * Replaces the value a carrier brings with the height of a curve at that value, and takes the
 * curve through snapshots and teardown together with the base class's own state.
 */
#include "control/routing/LookupCurve.h"

#include "control/routing/NumFXLinearCurve.h"
#include "control/routing/RoutingSeams.h"

LookupCurve::LookupCurve() : NumFXObject(QString::fromUtf8(kObjectName))
{
    const auto made = RoutingSeams::createNumFXCurve();
    // An answer from the seam is taken even when it holds null, so waveform_ can stay null; that
    // is why the other methods test it.
    waveform_ = made ? *made : std::make_shared<NumFXLinearCurve>();
    if (waveform_)
        for (const QPointF p : {QPointF(0.0, 0.0), QPointF(0.5, 0.5), QPointF(1.0, 1.0)})
            waveform_->addNodeAtPoint(p);
}

void LookupCurve::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    if (!waveform_)
        return;
    _write(*c, waveform_->evaluateAtTime(x));
}

namespace {
const QString kWaveformKey = QStringLiteral("waveform");
} // namespace

QVariantMap LookupCurve::createSnapshot() const
{
    QVariantMap snap = NumFXObject::createSnapshot();
    if (waveform_) {
        const QVariantMap curve = waveform_->createSnapshot();
        // An empty curve map adds no key, and loadSnapshot then leaves the current curve as it is.
        if (!curve.isEmpty())
            snap.insert(kWaveformKey, curve);
    }
    return snap;
}

void LookupCurve::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    NumFXObject::loadSnapshot(snapshot);
    const QVariant curve = snapshot.value(kWaveformKey);
    if (waveform_ && curve.metaType().id() == QMetaType::QVariantMap)
        waveform_->loadSnapshot(curve.toMap());
}

LookupCurve::~LookupCurve()
{
    if (!deleted())
        LookupCurve::prepareToBeDeleted();
}

void LookupCurve::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (waveform_)
        waveform_->prepareToBeDeleted();
    NumFXObject::prepareToBeDeleted();
}
