#pragma once
// The lookup-curve value effect's curve (RoutingSeams::createNumFXCurve): a PLWaveform behind the
// value effect's curve interface, so the value effect evaluates and stores a real curve that the
// curve views can show and edit (waveform()).
// Threads: as NumFXCurve (evaluation on "NumFX", edits and snapshots on main).
#include "control/routing/NumFXCurve.h"
#include "plugins/timing/models/PLWaveform.h"

#include <memory>

class PLWaveformNumFXCurve : public NumFXCurve {
public:
    PLWaveformNumFXCurve() : waveform_(PLWaveform::create()) {}

    void addNodeAtPoint(const QPointF& point) override { waveform_->addNodeAtPoint(point); }
    double evaluateAtTime(double time) const override { return waveform_->evaluateAtTime(time); }
    QVariantMap createSnapshot() const override { return waveform_->createSnapshot(); }
    void loadSnapshot(const QVariantMap& snapshot) override { waveform_->loadSnapshot(snapshot); }
    void prepareToBeDeleted() override { waveform_->prepareToBeDeleted(); }

    const std::shared_ptr<PLWaveform>& waveform() const { return waveform_; }

private:
    std::shared_ptr<PLWaveform> waveform_;
};
