/*
 * Shows one DMX channel description in a shared panel and writes the chosen colour mode back to
 * it. Inspecting or uninspecting sets a reload flag and asks for a refresh; refresh() later takes
 * the flag and fills the widgets from the inspected reference. inspectDescription makes that
 * reference, and _hold owns it until another replaces it or nothing is inspected. A colour mode
 * choice runs the other way: into the description, then the controller's UI builder, then the
 * fixtures inspector's outline.
 */
#include "plugins/dmx-fixtures/DMXChannelDescInsp.h"

#include "plugins/dmx-fixtures/DMXFixturesInsp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QVBoxLayout>

#include <mutex>

// The position in this list is the stored code: _reload uses the code as pop-up index and
// colorModeChosen stores the index unchanged. Reordering the titles would change what stored modes
// mean.
const QStringList DMXChannelDescriptionInspector::kColorModeTitles = {QStringLiteral("Grey"), QStringLiteral("RGB"),
                                                                      QStringLiteral("CMY")};

namespace {

// Colour and video-tap channels are the ones a colour mode shapes.
bool takesColorMode(qint64 dataType)
{
    return dataType == DMXChannelDescription::Color || dataType == DMXChannelDescription::VideoTap;
}

} // namespace

// ---------------------------------------------------------------- the inspected reference

DMXChannelDescriptionRef::DMXChannelDescriptionRef(DMXChannelDescription::Ptr description,
                                                   const DMXFixturesController::Ptr& controller)
    : channel_(std::move(description)), controller_(controller)
{
}

std::shared_ptr<InspectorPaneProtocol> DMXChannelDescriptionRef::inspectorInstance() const
{
    return DMXChannelDescriptionInspector::sharedInspector();
}

void DMXChannelDescriptionRef::setInspected(bool inspected)
{
    // The mark lives in the description, so two references to the same description report the same
    // inspected state.
    if (channel_)
        channel_->setInspected(inspected);
}

// ---------------------------------------------------------------- the inspector

DMXChannelDescriptionInspector::DMXChannelDescriptionInspector() : SharedInspector(kInspectorName) {}

DMXChannelDescriptionInspector::~DMXChannelDescriptionInspector() { _tearDownView(); }

void DMXChannelDescriptionInspector::inspectDescription(const DMXChannelDescription::Ptr& d, const DMXFixturesController::Ptr& c)
{
    const auto i = sharedInspector();
    if (!i || !d)
        return;
    // Compares descriptions, not references, since each call would make a new reference. Selecting
    // the shown channel again keeps the held reference and only reloads the panel.
    if (const auto shown = i->inspectedRef(); shown && shown->channel() == d) {
        reloadShownDescription();
        return;
    }
    i->inspectThisObject(std::make_shared<DMXChannelDescriptionRef>(d, c));
}

void DMXChannelDescriptionInspector::reloadShownDescription()
{
    if (const auto i = sharedInspector()) {
        // The flag goes first: a refresh that ran between the two lines in the other order would
        // find nothing to reload.
        i->panelNeedsReload_.store(true);
        i->setNeedsRefresh(true);
    }
}

void DMXChannelDescriptionInspector::uninspectAllDescriptions()
{
    if (const auto i = sharedInspector())
        i->uninspectAll();
}

void DMXChannelDescriptionInspector::awakeFromNib()
{
    // Builds the panel once. Without a QApplication no widgets can exist, so the label and pop-up
    // pointers stay null and _reload does nothing.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    auto label = [view](const char* name) {
        auto* l = new QLabel(view);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    keyLabel_ = label("channelKeyLabel");
    dataTypeLabel_ = label("channelDataTypeLabel");
    channelsLabel_ = label("channelCountLabel");
    repeatsLabel_ = label("channelRepeatsLabel");
    form->addRow(QStringLiteral("Key"), keyLabel_);
    form->addRow(QStringLiteral("Data Type"), dataTypeLabel_);
    form->addRow(QStringLiteral("Channels"), channelsLabel_);
    form->addRow(QStringLiteral("Repeats"), repeatsLabel_);
    colorModePopUp_ = new QComboBox(view);
    colorModePopUp_->setObjectName(QStringLiteral("colorModePopUp"));
    colorModePopUp_->setAccessibleName(QStringLiteral("Colour Mode"));
    colorModePopUp_->addItems(kColorModeTitles);
    // activated fires for a choice by the user, not for setCurrentIndex, so filling the panel does
    // not write a mode back.
    QObject::connect(colorModePopUp_, &QComboBox::activated, colorModePopUp_, [this](int index) { colorModeChosen(index); });
    form->addRow(QStringLiteral("Colour Mode"), colorModePopUp_);
    column->addLayout(form);
    column->addStretch(1);
    view->adjustSize();
    setObjectView(view);
}

DMXChannelDescriptionRef::Ptr DMXChannelDescriptionInspector::inspectedRef() const
{
    return std::dynamic_pointer_cast<DMXChannelDescriptionRef>(firstInspectedObject());
}

bool DMXChannelDescriptionInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    // Takes and clears the flag in one step before reading the description, so a change marked
    // during _reload is kept for the next refresh.
    if (panelNeedsReload_.exchange(false))
        _reload();
    return changed;
}

void DMXChannelDescriptionInspector::_reload()
{
    // Null before awakeFromNib has built the panel, and again once the view is destroyed, as the
    // pointer is a QPointer.
    if (!keyLabel_)
        return;
    const auto ref = inspectedRef();
    const auto d = ref ? ref->channel() : nullptr;
    reloading_ = true;
    keyLabel_->setText(d ? d->key() : QString());
    dataTypeLabel_->setText(d ? QString::number(d->dataType()) : QString());
    channelsLabel_->setText(d ? QString::number(d->numberOfChannels()) : QString());
    repeatsLabel_->setText(d ? QString::number(d->repeatCount()) : QString());
    const qint64 mode = d ? d->colorMode() : -1;
    // A mode outside 0-2 (no channels) shows no choice.
    colorModePopUp_->setCurrentIndex(mode >= 0 && mode < kColorModeTitles.size() ? int(mode) : -1);
    // The pop-up shows the stored mode even where it cannot be changed: a description with mode 1
    // reads "RGB", greyed out unless its data type is colour or video tap.
    colorModePopUp_->setEnabled(d && takesColorMode(d->dataType()));
    reloading_ = false;
}

void DMXChannelDescriptionInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    panelNeedsReload_.store(true);
    // One description at a time.
    InspectorObject::inspectThisObject(object);
    // Comes after the base call, so the previous reference is still alive while the base replaces
    // it. An object of another type casts to null and empties the hold.
    _hold(std::dynamic_pointer_cast<DMXChannelDescriptionRef>(object));
    setNeedsRefresh(true);
}

void DMXChannelDescriptionInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    inspectThisObject(object);
}

void DMXChannelDescriptionInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    panelNeedsReload_.store(true);
    InspectorObject::uninspectThisObject(object);
    // Uninspecting an object other than the shown one leaves something inspected, and the held
    // reference must then stay.
    if (!firstInspectedObject())
        _hold(nullptr);
    setNeedsRefresh(true);
}

void DMXChannelDescriptionInspector::uninspectAll()
{
    if (deleted())
        return;
    panelNeedsReload_.store(true);
    InspectorObject::uninspectAll();
    _hold(nullptr);
    setNeedsRefresh(true);
}

void DMXChannelDescriptionInspector::_hold(DMXChannelDescriptionRef::Ptr ref)
{
    // Declared outside the lock's scope so that setInspected and the release of the old reference
    // run with heldLock_ free.
    DMXChannelDescriptionRef::Ptr dropped;
    {
        std::lock_guard g(heldLock_);
        dropped = std::exchange(held_, ref);
    }
    // The base holds it weakly and may not have been able to tell it.
    if (dropped && dropped != ref)
        dropped->setInspected(false);
}

void DMXChannelDescriptionInspector::colorModeChosen(int index)
{
    const auto ref = inspectedRef();
    const auto d = ref ? ref->channel() : nullptr;
    // Choosing the mode already set stops here, which spares the controller a rebuild. With mode 1
    // stored, index 2 goes through and a second 2 does not.
    if (reloading_ || !d || !takesColorMode(d->dataType()) || index < 0 || index >= kColorModeTitles.size() ||
        d->colorMode() == index)
        return;
    d->setColorMode(index);
    // The reference holds its controller weakly. If that is gone, the description still keeps the
    // new mode and there are no items to rebuild.
    if (const auto c = ref->controller(); c && !c->deleted()) {
        c->populateUIBuilder();
        DMXFixturesInspector::refreshIfShowing(c);
    }
    panelNeedsReload_.store(true);
    setNeedsRefresh(true);
}
