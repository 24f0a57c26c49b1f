#pragma once
// How a panel above the hosts (an effect's, a player's) gets a holder's controls: a view of the
// holder's UI builder (a UIBuilderView, which follows the builder's changes from any thread), owned
// by `parent` (or by the caller when none). Main thread only; never from a render or loader
// thread. Null for no holder or one torn down.
#include "ui/builder/UIBuilderView.h"

#include <QAbstractScrollArea>   // UIBuilderView::scrollView needs the whole class

#include <memory>

class CIFilterHolder;
class ISFHolder;
class InertCompHolder;
class QWidget;

namespace HolderPanels {

UIBuilderView* makeCIFilterHolderPanel(const std::shared_ptr<CIFilterHolder>& holder, QWidget* parent = nullptr);
// A shader that failed shows the compile-error element with the compiler's message.
UIBuilderView* makeISFHolderPanel(const std::shared_ptr<ISFHolder>& holder, QWidget* parent = nullptr);
// The (empty) builder of a holder whose runtime does not exist here.
UIBuilderView* makeInertHolderPanel(const std::shared_ptr<InertCompHolder>& holder, QWidget* parent = nullptr);

} // namespace HolderPanels
