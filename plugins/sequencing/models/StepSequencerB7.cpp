/*
 * Rebuilds an older sequencer state as a transport part and a controller part holding a single
 * track. Old keys are read one by one and skipped when missing or of the wrong type, so a partial
 * dictionary still converts. The row count must be settled before the steps, because their values
 * are scaled by it.
 */
#include "plugins/sequencing/models/StepSequencerB7.h"

#include "control/routing/BoolNodeReceiver.h"
#include "plugins/sequencing/models/StepSequencerCounts.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {
constexpr const char* kCaller = "+[StepSequencer _convertB7LocalPresetSnapDict:]";
}

std::optional<QVariantMap> StepSequencerB7::convertLocalPresetSnapDict(const QVariantMap& old)
{
    QVariantMap transport, controller, track;
    QVariantList receivers;

    const QVariant bars = old.value(QStringLiteral("drawAsBars"));
    // A value of exactly 1 makes a Number track, and any other number an Index track.
    if (StepSequencerCounts::isNumber(bars))
        track.insert(QStringLiteral("trackType"), qint64(bars.toDouble() == 1 ? StepSequencerTypes::Number : StepSequencerTypes::Index));
    const QVariant fade = old.value(QStringLiteral("interpolatingVals"));
    if (StepSequencerCounts::isNumber(fade))
        track.insert(QStringLiteral("fadeTime"), fade.toDouble());
    const QVariant measures = old.value(QStringLiteral("numberMeasures"));
    if (StepSequencerCounts::isNumber(measures))
        transport.insert(QStringLiteral("durationInMeasures"), measures.toDouble());

    // Five rows are assumed when no usable count is found; rowValues is then left out, and the 5
    // serves only to scale the steps.
    int rows = 5;
    if (const auto n = StepSequencerCounts::cappedCount(old.value(QStringLiteral("numberRows")), StepSequencerTypes::kMaxRows, "rows", kCaller)) {
        rows = *n;
        QVariantList values;
        for (int i = 0; i < rows; ++i)
            values.append(double(i));
        track.insert(QStringLiteral("rowValues"), values);
    }

    const QVariant speed = old.value(QStringLiteral("speedSlider"));
    if (speed.typeId() == QMetaType::QVariantMap)
        if (const auto rate = SliderUIObject::_convertB7SnapDict(speed.toMap()))
            transport.insert(QStringLiteral("rateSlider"), *rate);

    const QVariant stepValues = old.value(QStringLiteral("stepValues"));
    if (stepValues.typeId() == QMetaType::QVariantList) {
        QVariantList list = stepValues.toList();
        // Capped before the loop, so an oversized list costs no more than kMaxSteps conversions.
        const int count = StepSequencerCounts::capped(list.size(), StepSequencerTypes::kMaxSteps, "steps", kCaller);
        list.resize(count);
        QVariantList steps;
        for (const QVariant& entry : list) {
            const QVariantMap o = entry.toMap();
            QVariantMap step;
            const QVariant val = o.value(QStringLiteral("val"));
            // The old value is a fraction of the row range: 0.4 with 5 rows becomes 2. A missing
            // or non-finite one leaves the step without a value.
            if (StepSequencerCounts::isNumber(val) && std::isfinite(val.toDouble()))
                step.insert(QStringLiteral("value"), double(float(val.toDouble() * rows)));
            if (o.contains(QStringLiteral("enabled")))
                step.insert(QStringLiteral("active"), o.value(QStringLiteral("enabled")));
            const QVariant cell = o.value(QStringLiteral("shortcutCell"));
            if (cell.typeId() == QMetaType::QVariantMap)
                if (const auto r = BoolNodeReceiver::_convertB7ButtonSnapDict(cell.toMap()))
                    receivers.append(*r);
            // Appended even when empty, so that later steps keep their positions.
            steps.append(step);
        }
        track.insert(QStringLiteral("steps"), steps);
        controller.insert(QStringLiteral("numberOfSteps"), count);
    }

    controller.insert(QStringLiteral("stepReceiversArray"), receivers);
    controller.insert(QStringLiteral("tracks"), QVariantList{track});
    return QVariantMap{{QStringLiteral("transportControls"), transport}, {QStringLiteral("sequencerController"), controller}};
}
