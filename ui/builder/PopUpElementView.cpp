/*
 * Shows an element's pop-up item through one control that fills the content view. The constructor
 * binds the control to the item, which belongs to the element, and the destructor takes it off
 * again. Display requests also bring a source element's caution arrow up to date, and an event
 * filter refills an OSC node element's menu. One template registers this view for all the element
 * types listed at the end.
 */
#include "ui/builder/PopUpElementView.h"

#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/AudioElement.h"
#include "ui/builder/models/AudioFFTElement.h"
#include "ui/builder/models/BPMElement.h"
#include "ui/builder/models/DMXReceiverElement.h"
#include "ui/builder/models/IMGSrcElement.h"
#include "ui/builder/models/MeasurePosElement.h"
#include "ui/builder/models/OSCNodeElement.h"
#include "ui/builder/models/PLAudioSpctrmReceiver.h"
#include "ui/builder/models/PopUpElement.h"
#include "ui/builder/models/TXTSrcElement.h"
#include "ui/builder/models/TapElement.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>

PopUpElementView::PopUpElementView(const std::shared_ptr<ElementBoxWithPopUp>& element, QWidget* parent)
    : ElementBoxView(element, parent)
{
    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    popUp_ = new PLPopUpButton(contentView());
    layout->addWidget(popUp_);
    if (const auto item = element ? element->popUpButton() : nullptr) {
        // The control's own item has to go first, so that the element's item is the one it shows
        // and acts on.
        popUp_->deleteLocalPopUpButtonUIObject();
        item->addView(popUp_);
        item->setObjToPassWithTarget(nullptr);   // the action is the element's, not the view's
    }
    if (std::dynamic_pointer_cast<OSCNodeElement>(element)) {
        // A combo box inside the control receives its mouse and key events itself, so the filter
        // has to watch both widgets.
        popUp_->installEventFilter(this);
        if (popUp_->comboBox())
            popUp_->comboBox()->installEventFilter(this);
    }
    _applyArrow();
}

// The control is a child widget and still exists here. The item can outlive it, so it must not
// keep the control in its list of views.
PopUpElementView::~PopUpElementView()
{
    const auto element = std::dynamic_pointer_cast<ElementBoxWithPopUp>(box());
    if (const auto item = element ? element->popUpButton() : nullptr)
        item->removeView(popUp_);
}

void PopUpElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    _applyArrow();
}

void PopUpElementView::_applyArrow()
{
    const auto element = std::dynamic_pointer_cast<SrcCompositionElement>(box());
    if (!element)
        return;
    // A null icon takes the custom image away again once the caution is over.
    popUp_->setCustomArrowImage(element->showsCautionArrow() ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

bool PopUpElementView::eventFilter(QObject* watched, QEvent* event)
{
    // The node menu is made from the address space as it is when the user opens it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        if (const auto element = std::dynamic_pointer_cast<OSCNodeElement>(box()))
            element->refreshNodeMenu();
    }
    // The event is passed on after the refill, so the menu that the press opens already has the
    // new entries.
    return ElementBoxView::eventFilter(watched, event);
}

namespace {
template <class T> void registerFor()
{
    // The static cast in the maker relies on the registry calling it only for boxes registered
    // under typeid(T).
    ElementViewRegistry::registerElementView(typeid(T), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) {
        return new PopUpElementView(std::static_pointer_cast<T>(box), parent);
    });
}
} // namespace

void registerPopUpElementViews()
{
    registerFor<PopUpElement>();
    registerFor<TapElement>();
    registerFor<AudioElement>();
    registerFor<AudioFFTElement>();
    registerFor<TXTSrcElement>();
    registerFor<IMGSrcElement>();
    registerFor<BPMElement>();
    registerFor<MeasurePosElement>();
    registerFor<OSCNodeElement>();
    registerFor<PLAudioSpectrumReceiver>();
    registerFor<DMXReceiverElement>();
}
