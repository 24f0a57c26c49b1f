#pragma once
// What the project conversions ask of folders above them or of subsystems not built yet. The
// shell sets them at launch; unset, the window rule leaves snapshots alone and the curve and
// step-sequencer conversions give nothing (those entries are left out of converted plugins).
// Any thread (they are called on the main thread, inside the open sequence).
#include "platform/foundation/PLSeam.h"

#include <QVariantMap>

namespace ConversionSeams {

// ModularWindowContentView updateSnapDict: the window snapshot with an old bottom-left "frm"
// replaced by "tlFrm" (WindowLayout::updateSnapDict with the current screens).
inline const PLSeam<QVariantMap(const QVariantMap& windowSnap)> updateWindowSnapDict{"Conversion.updateWindowSnapDict"};

// Each answers an empty dictionary when it cannot convert.
// PLWaveform _convertB7SplineDict: an older spline as a curve snapshot.
inline const PLSeam<QVariantMap(const QVariantMap& spline)> convertB7SplineDict{"Conversion.convertB7SplineDict"};
// PLWaveform _convertB7WaveformType: the curve snapshot of a basic wave shape.
inline const PLSeam<QVariantMap(qint64 shape)> convertB7WaveformType{"Conversion.convertB7WaveformType"};
// StepSequencer _convertB7LocalPresetSnapDict: {"transportControls": ..., "sequencerController": ...}.
inline const PLSeam<QVariantMap(const QVariantMap& state)> convertB7StepSequencerSnapDict{"Conversion.convertB7StepSequencerSnapDict"};

} // namespace ConversionSeams
