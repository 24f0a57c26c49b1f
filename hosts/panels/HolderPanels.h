#pragma once
// How a panel above the hosts (an effect's, a player's) gets a holder's controls: a new view of
// the holder's items, owned by `parent` (or by the caller when none). Main thread only; never
// from a render or loader thread. Null for no holder or one torn down.
#include <memory>

class CIFilterHolder;
class ISFHolder;
class QWidget;

namespace HolderPanels {

QWidget* makeCIFilterHolderPanel(const std::shared_ptr<CIFilterHolder>& holder, QWidget* parent = nullptr);
// A shader that failed shows its scene's compiler log under the error element.
QWidget* makeISFHolderPanel(const std::shared_ptr<ISFHolder>& holder, QWidget* parent = nullptr);

} // namespace HolderPanels
