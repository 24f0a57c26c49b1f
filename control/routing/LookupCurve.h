#pragma once
// Maps the value through a curve evaluated at it (at first the identity: nodes (0, 0), (0.5, 0.5)
// and (1, 1)). The curve is made by RoutingSeams::createNumFXCurve, else of straight segments,
// and stored under "waveform". Editing the curve does not mark the chain: the new curve applies
// from the next evaluation.
// Threads: as NumFXObject.
#include "control/routing/NumFXCurve.h"
#include "control/routing/NumFXObject.h"

class LookupCurve final : public NumFXObject {
public:
    static constexpr const char* kClassName = "LookupCurve";
    static constexpr const char* kObjectName = "Lookup Curve";
    static constexpr const char* kFxName = "Lookup Curve";
    static constexpr const char* kObjectDescription =
        "Use a lookup curve to modify the passed value";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    LookupCurve();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    ~LookupCurve() override;
    const std::shared_ptr<NumFXCurve>& waveform() const { return waveform_; }
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

private:
    std::shared_ptr<NumFXCurve> waveform_;
};
