#pragma once
// Calls from the slider views up into the slider inspector (ui/items/views), which sets them at
// its class set-up. Unset: no contextual menu, no tab switch. Main thread.
#include "platform/foundation/PLSeam.h"

#include <QString>

class QMenu;

namespace SliderViewSeams {

// Each a new menu the caller owns, or null. The data sources are the address space's nodes and
// the value-effect assets the library's, both acting on the slider inspector's first inspected
// slider; the inspector's contextual menu is a copy, with actions titled "Use Data Source" and
// "Use Num FX Asset" that the view fills with the two.
inline const PLSeam<QMenu*()> makeDataSourceMenu{"SliderView.makeDataSourceMenu"};
inline const PLSeam<QMenu*()> makeNumFXAssetMenu{"SliderView.makeNumFXAssetMenu"};
inline const PLSeam<QMenu*()> copyInspectorContextualMenu{"SliderView.copyInspectorContextualMenu"};

// The slider inspector shows the tab with this title (nothing when it already does).
inline const PLSeam<void(const QString& tabTitle)> showInspectorTab{"SliderView.showInspectorTab"};
// Its presets table selects this row (nothing when it already has).
inline const PLSeam<void(qint64 row)> selectInspectorPresetRow{"SliderView.selectInspectorPresetRow"};

} // namespace SliderViewSeams
