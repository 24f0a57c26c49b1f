/*
 * Builds the inspector panel of a Preview and keeps its controls in step with the inspected plugin
 * and that plugin's view. The controls are made once in awakeFromNib; refresh then copies state
 * from the preview into them, and the handlers write a user's choice back to whichever preview is
 * inspected at that moment. No setting is stored here, only a record of what the two audio menus
 * were last built from, so that an ordinary refresh leaves them alone. The resize button works out
 * a new window height from the size of the last shown buffer.
 */
#include "analysis/plugins/PreviewViewInsp.h"

#include "analysis/PreviewView.h"
#include "analysis/plugins/PreviewPlugin.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioOutputMenu.h"
#include "browser/MediaBrowserListController.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace {

// The index of a row is its Toggle value: awakeFromNib casts it back for toggleUsed, and refresh
// fills its values array in this same order. A row that is added or moved must change in the enum
// and in that array too, or a box will show one setting and write another.
const InspRow kRows[PreviewViewInspector::ToggleCount] = {
    {"Show Size & FPS", "fpsToggle"},
    {"Show Alpha", "alphaToggle"},
    {"Send Jog Messages", "jogToggle"},
    {"Send Mouse to QC Sources", "qcSrcMouseToggle"},
    {"Send Mouse to QC Effects", "qcFXMouseToggle"},
    {"Send Mouse to ISF Sources", "isfSrcMouseToggle"},
    {"Send Mouse to ISF Effects", "isfFXMouseToggle"},
    {"Select Layer Tab on Click", "selectTabToggle"},
    {"Show Audio Levels", "audioLevelsToggle"},
    {"Preview Audio With Volume Applied", "audioVolumeToggle"},
};

} // namespace

PreviewViewInspector::PreviewViewInspector() : SharedInspector(kInspectorName) {}

PreviewViewInspector::~PreviewViewInspector()
{
    _tearDownView();
}

// When no view can be made, nothing below is built and the control pointers stay unset, which is
// why the other methods test them before use. The view is handed over last, once it is filled and
// sized.
void PreviewViewInspector::awakeFromNib()
{
    auto* view = _newView();
    if (!view)
        return;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    _addToggles(view, column, kRows, toggles_, [this](int i) { toggleUsed(Toggle(i)); });
    // The pop-ups act on main and never change what is inspected.
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    // An empty `used` leaves the pop-up without an action. The media bin pop-up is made that way
    // because refresh gives it to the preview's own chooser.
    const auto popUp = [&](const char* name, const char* label, std::function<void()> used) {
        auto* b = new PLPopUpButton(view);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(140, 20);
        b->setPreventClickInspect(true);
        if (used) {
            b->setTriggerOnMain(true);
            b->setAction([used = std::move(used)](const std::shared_ptr<MirxObject>&, const PLUISender&) { used(); });
        }
        form->addRow(QString::fromLatin1(label), b);
        return b;
    };
    mediaBrowserPopUpButton_ = popUp("mediaBrowserPopUpButton", "Media Bin:", nullptr);
    audioOutputPopUpButton_ = popUp("audioOutputPopUpButton", "Audio Output:", [this] { audioOutputPopUpUsed(); });
    audioChannelsPopUpButton_ = popUp("audioChannelsPopUpButton", "Audio Channels:", [this] { audioChannelsPopUpUsed(); });
    column->addLayout(form);
    resizeButton_ = new QPushButton(QStringLiteral("Resize Window to Frame Aspect"), view);
    resizeButton_->setObjectName(QStringLiteral("resizeWindowAspectButton"));
    QObject::connect(resizeButton_, &QPushButton::clicked, resizeButton_, [this] { resizeWindowAspectRatioButtonUsed(); });
    column->addWidget(resizeButton_);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QString::fromLatin1(PreviewPlugin::kClassName));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
}

QCheckBox* PreviewViewInspector::toggle(Toggle which) const
{
    return _at(toggles_, which);
}

// Null once this inspector is deleted, when nothing is inspected, or when the first inspected
// object is of another kind. The handlers look the preview up through here on each use instead of
// keeping a pointer that could go stale.
std::shared_ptr<PreviewPlugin> PreviewViewInspector::inspectedPreview() const
{
    return deleted() ? nullptr : std::dynamic_pointer_cast<PreviewPlugin>(firstInspectedObject());
}

// The result is the base class's answer alone; new values put into the controls here don't count
// as a change.
bool PreviewViewInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto p = inspectedPreview();
    PreviewView* v = p ? p->previewView() : nullptr;
    if (!p || !v)
        return changed;
    _showOwnerName(p->pluginName());
    const bool values[ToggleCount] = {v->showFPS(),          v->showAlpha(),          v->sendJogMsgs(),
                                      v->sendQCSrcMouseMsgs(), v->sendQCFXMouseMsgs(), v->sendISFSrcMouseMsgs(),
                                      v->sendISFFXMouseMsgs(), v->selectLayerTab(),     p->showAudioLevels(),
                                      p->audioWithVolume()};
    for (int i = 0; i < ToggleCount; ++i)
        if (toggles_[i])
            toggles_[i]->setChecked(values[i]);
    // The box keeps showing the stored setting even while it is greyed out because the option
    // doesn't apply to the previewed source.
    if (toggles_[AudioVolume])
        toggles_[AudioVolume]->setEnabled(p->audioVolumeOptionApplies());
    // Taken once: taking it refills the pop-up.
    if (const auto chooser = p->mediaBinChooser(); chooser && mediaBrowserPopUpButton_
        && chooser->popUpButton() != mediaBrowserPopUpButton_->myObject())
        chooser->setPopUpButton(mediaBrowserPopUpButton_.data());
    _refreshAudioControlsForPreview(p);
    return changed;
}

void PreviewViewInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (mediaBrowserPopUpButton_)
        mediaBrowserPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Media Bin").arg(description));
    if (resizeButton_)
        resizeButton_->setAccessibleDescription(description);
    if (audioOutputPopUpButton_)
        audioOutputPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Audio Output").arg(description));
    if (audioChannelsPopUpButton_)
        audioChannelsPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Audio Channels").arg(description));
}

// One "UID|name|channels;" entry per output, so a two-channel device gives for example
// "abc|Speakers|2;". A device without a format counts 0 channels. The text is only compared for
// equality: a device that comes, goes, is renamed or changes its channel count makes it differ,
// and so causes a menu rebuild.
QString PreviewViewInspector::audioOutputsSignature()
{
    QString out;
    const auto& outputs = PLAudioManager::defaultManager().outputs();
    for (const auto& d : outputs.lockCreateArrayCopy()) {
        if (!d)
            continue;
        const auto format = d->outputFormat();
        out += QStringLiteral("%1|%2|%3;").arg(d->deviceUID(), d->MirxName()).arg(format ? format->streamDescription.channelsPerFrame : 0u);
    }
    return out;
}

// The two boxes are set on each call, but the menus are rebuilt only when the preview, its audio
// generation or the device signature differs from the last build. Anything in the plugin that
// should show in these menus must therefore move its audio generation.
void PreviewViewInspector::_refreshAudioControlsForPreview(const std::shared_ptr<PreviewPlugin>& p)
{
    if (!p)
        return;
    if (toggles_[AudioLevels])
        toggles_[AudioLevels]->setChecked(p->showAudioLevels());
    if (toggles_[AudioVolume]) {
        toggles_[AudioVolume]->setChecked(p->audioWithVolume());
        toggles_[AudioVolume]->setEnabled(p->audioVolumeOptionApplies());
    }
    const QString signature = audioOutputsSignature();
    if (audioMenusPreview_.lock() == p && p->audioUIGeneration() == audioMenusGeneration_
        && audioMenusBuilt_ && audioMenusOutputsSignature_ == signature)
        return;
    // Never under the user's pointer: a later refresh rebuilds.
    if ((audioOutputPopUpButton_ && audioOutputPopUpButton_->shownMenu())
        || (audioChannelsPopUpButton_ && audioChannelsPopUpButton_->shownMenu())) {
        // Leaves before the new state is recorded, so the next refresh still finds the difference
        // and tries again.
        setNeedsRefresh();
        return;
    }
    // Recorded before the rebuild: if the generation moves while the menus are being filled, the
    // next refresh sees a newer number and builds them again.
    audioMenusPreview_ = p;
    audioMenusGeneration_ = p->audioUIGeneration();
    audioMenusOutputsSignature_ = signature;
    audioMenusBuilt_ = true;
    ++audioMenuRebuilds_;
    _rebuildAudioOutputMenuForPreview(*p);
    _rebuildAudioChannelsMenuForPreview(*p);
}

// Fills the menu, then selects the item for the preview's mode: 0 is off, 1 the default output, 2
// the requested device.
void PreviewViewInspector::_rebuildAudioOutputMenuForPreview(const PreviewPlugin& p)
{
    PLPopUpButton* b = audioOutputPopUpButton_.data();
    if (!b)
        return;
    PLAudioOutputMenu model;
    model.setOffTitle(QStringLiteral("Off"));
    model.setDefaultTitle(QStringLiteral("<Default Preview Output>"));
    const qint64 mode = p.audioOutputMode();
    // Only mode 2 hands the model a requested device, so a device name remembered from earlier
    // isn't listed as missing while the mode is off or default.
    if (mode == 2) {
        model.setRequestedName(p.audioOutputName());
        model.setRequestedUID(p.audioOutputUID());
        model.setMissingToolTip(QStringLiteral("This device isn't connected. The preview is silent until it is."));
    }
    const auto menu = model.menuRep();
    b->updateButtonMenuRepWithContentsOfMenuRep(menu);
    const auto shown = b->buttonMenuRep();
    if (!shown)
        return;
    std::shared_ptr<PLMenuItemRep> item;
    if (mode == 2) {
        // The manager searches by UID and name, so the device it finds may carry another UID than
        // the requested one. The item is looked up by the found device's own UID, and the
        // missing-device item is the fallback.
        if (const auto device = PLAudioManager::defaultManager().outputDeviceWithUID(p.audioOutputUID(), p.audioOutputName()))
            item = shown->hierItemWithRepresentedObject(device->deviceUID());
        if (!item)
            item = shown->hierItemWithTag(PLAudioOutputMenu::KindMissingDevice);
    } else {
        item = shown->hierItemWithTag(mode == 1 ? PLAudioOutputMenu::KindDefault : PLAudioOutputMenu::KindOff);
    }
    if (item)
        b->selectItem(item, false);
}

// Outside mode 2 the menu shows the automatic selection with a channel count of 0, while the
// selection held by the preview is left as it is.
void PreviewViewInspector::_rebuildAudioChannelsMenuForPreview(const PreviewPlugin& p)
{
    PLPopUpButton* b = audioChannelsPopUpButton_.data();
    if (!b)
        return;
    const bool named = p.audioOutputMode() == 2;
    const auto selection = named && p.audioChannelSelection() ? p.audioChannelSelection()
                                                              : PLAudioChannelSelection::automaticSelection();
    PLAudioChannelMenu model;
    model.setChannelCount(p.audioOutputDeviceChannelCount());
    model.setCurrentSelection(selection);
    b->setEnabled(true);
    b->updateButtonMenuRepWithContentsOfMenuRep(model.menuRep());
    if (const auto shown = b->buttonMenuRep()) {
        auto item = PLAudioChannelMenu::itemWithSelection(selection, shown);
        // The held selection may have no item in the menu, for example after a change to a device
        // with fewer channels; the first item is then shown.
        if (!item && shown->numberOfItems() > 0)
            item = shown->itemAtIndex(0);
        if (item)
            b->selectItem(item, false);
    }
    // The pop-up was enabled for filling; from here the user can open it only when a named device
    // is chosen.
    b->setEnabled(named);
}

void PreviewViewInspector::audioOutputPopUpUsed()
{
    const auto p = inspectedPreview();
    if (!p || !audioOutputPopUpButton_)
        return;
    p->chooseAudioOutputMenuItem(audioOutputPopUpButton_->selectedItem());
    // A new output can change which channels are on offer, so both menus are looked at again.
    setNeedsRefresh();
}

void PreviewViewInspector::audioChannelsPopUpUsed()
{
    const auto p = inspectedPreview();
    if (!p || !audioChannelsPopUpButton_)
        return;
    // An item that carries no selection is ignored, and the preview keeps the one it has.
    if (const auto selection = PLAudioChannelMenu::selectionOfItem(audioChannelsPopUpButton_->selectedItem())) {
        p->setAudioChannelSelection(selection);
        setNeedsRefresh();
    }
}

// Reads the state from the box itself and writes it to its owner: the two audio settings belong to
// the plugin, the others to its view. Only a full check counts as on.
void PreviewViewInspector::toggleUsed(Toggle which)
{
    const auto p = inspectedPreview();
    PreviewView* v = p ? p->previewView() : nullptr;
    QCheckBox* box = toggle(which);
    if (!p || !v || !box)
        return;
    const bool on = box->checkState() == Qt::Checked;
    switch (which) {
    case FPS: v->setShowFPS(on); break;
    case Alpha: v->setShowAlpha(on); break;
    case Jog: v->setSendJogMsgs(on); break;
    case QCSrcMouse: v->setSendQCSrcMouseMsgs(on); break;
    case QCFXMouse: v->setSendQCFXMouseMsgs(on); break;
    case ISFSrcMouse: v->setSendISFSrcMouseMsgs(on); break;
    case ISFFXMouse: v->setSendISFFXMouseMsgs(on); break;
    case SelectTab: v->setSelectLayerTab(on); break;
    case AudioLevels: p->setShowAudioLevels(on); break;
    case AudioVolume: p->setAudioWithVolume(on); break;
    default: break;
    }
}

// Changes the window's height by as much as the view is too tall or too short for the frame's
// aspect, on the footing that the rest of the window keeps its height. With a 320x240 view, a
// 1920x1080 frame and a window 500 high, the view should be 180 high, so d is 60 and the window
// becomes 440. A view only 100 high gives d = -80 and a window of 580.
QRectF PreviewViewInspector::aspectWindowFrame(const QRectF& window, const QSizeF& viewSize, const QSizeF& frameSize)
{
    // Written as negated comparisons so that NaN sizes also return the window unchanged. The same
    // test keeps a zero frame width out of the division below.
    if (!(frameSize.width() >= 1) || !(frameSize.height() >= 1) || !(viewSize.width() > 0))
        return window;
    const double d = viewSize.height() - (frameSize.height() / frameSize.width()) * viewSize.width();
    if (!std::isfinite(d))
        return window;
    // Qt's y runs down: keeping the top edge means only the height changes.
    return QRectF(window.x(), window.y(), window.width(), std::round(window.height() - d));
}

void PreviewViewInspector::resizeWindowAspectRatioButtonUsed()
{
    const auto p = inspectedPreview();
    PreviewView* v = p ? p->previewView() : nullptr;
    DragTabWindow* window = p ? p->dragTabWindow() : nullptr;
    if (!v || !window)
        return;
    const QRectF now = window->geometry();
    const QRectF next = aspectWindowFrame(now, v->size(), v->lastBufferSize());
    // With no usable frame size the rectangle comes back unchanged, and the window isn't touched.
    if (next != now) {
        window->setGeometry(next.toRect());
        window->update();
    }
}
