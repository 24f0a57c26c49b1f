#pragma once
// The stacked views of the video-effect chains: made on a chain's first showing and kept here,
// one per chain, until the chain goes (VidFXSeams::chainDestroyed sweeps them). The chain knows
// no view; the effect tab's panel and the chain inspector ask here for the one to show.
//
// Main thread, except chainDestroyed (any thread: the sweep goes to main).
#include <memory>

class LayerFXChain;
class QWidget;

namespace VidFXChainViews {

// The chain's view, made on first use; null for a chain that is not a video-effect chain (the
// pass-through one shows nothing) and for a deleted one.
QWidget* viewFor(const std::shared_ptr<LayerFXChain>& chain);
// Deletes the views whose chain is gone.
void chainDestroyed();

} // namespace VidFXChainViews
