/*
 * Couples an audio analysis engine to a panel with an on/off button, an Audio menu, a gain slider,
 * a local preset control and a spectrum view. User actions end in the "Used" methods, which change
 * the engine and, where the inspector shows the value, mark it for refresh. In the other direction
 * the engine reports changes through the analysis...Changed methods, and the view pulls its
 * filters and frames from here. Creation has two steps, because the callbacks need weak pointers
 * to an object already held by a shared_ptr. Submenus are rebuilt whole on the main thread from
 * the engine's current state, never patched.
 */
#include "plugins/audioanalysis/AudioAnalysisPlugin.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioFFT.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/audioanalysis/AABiquadDSInsp.h"
#include "plugins/audioanalysis/AAColorManager.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "plugins/audioanalysis/AAOptionsController.h"
#include "plugins/audioanalysis/AAOptionsControllerInsp.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/views/LocalPresetControl.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

namespace {

// The preset target is both added and removed under this key, so the two uses must stay the same.
const QString kTarget = QStringLiteral("aa");
const QString kPresetType = QStringLiteral("AA");
const QString kRecentsChanged = QStringLiteral("PLAudioInputRecentsChangedNotification");
const QString kSystemInputUID = QStringLiteral("kDefaultCAInputUID");
const QString kSystemInputName = QStringLiteral("<System Input>");

// Yields an empty map for a missing key and also for a value of another type; nothing is
// converted. Callers can therefore pass the result on without a check of their own.
QVariantMap mapAt(const QVariantMap& s, const char* key)
{
    const QVariant v = s.value(QLatin1String(key));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QIcon iconOf(const QImage& image)
{
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

// ---------------------------------------------------------------- class level

void AudioAnalysisPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    AAOptionsController::classSetUp();
    AABiquadDSInspector::classSetUp();
    AAFFTGLView::_aaColorDict();
    AAColorManager::mainInstance();
    // The factory goes through create(), so a plugin made by class name also gets its second
    // creation step.
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(create()); });
}

// ---------------------------------------------------------------- life

AudioAnalysisPlugin::Ptr AudioAnalysisPlugin::create()
{
    // The shared_ptr has to exist before _finishCreation() runs, because that method calls
    // shared_from_this(), which throws while no shared_ptr owns the object.
    Ptr plugin(new AudioAnalysisPlugin);
    plugin->_finishCreation();
    return plugin;
}

// Builds widgets only. There is no engine and no action yet; everything that needs a pointer to
// this plugin waits for _finishCreation().
AudioAnalysisPlugin::AudioAnalysisPlugin()
{
    setInspectButtonVisibility(true);
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(6, 6, 6, 6);
    onOffButton_ = new PLButton(view);
    onOffButton_->setButtonType(1);
    onOffButton_->setTitle(QStringLiteral("Off"));
    onOffButton_->setTitle2(QStringLiteral("On"));
    onOffButton_->setObjectName(QStringLiteral("onOffButton"));
    onOffButton_->setTriggerOnMain(true);
    onOffButton_->setPreventClickInspect(true);
    onOffButton_->setMinimumSize(44, 24);
    grid->addWidget(onOffButton_, 0, 0);

    menuButton_ = new QToolButton(view);
    menuButton_->setObjectName(QStringLiteral("audioMenuButton"));
    menuButton_->setText(QStringLiteral("Audio"));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(menuButton_);
    inputsSubMenu_ = menu_->addAction(QStringLiteral("Input"));
    playThruSubMenu_ = menu_->addAction(QStringLiteral("Play-Thru"));
    channelSelectionMenu_ = menu_->addAction(QStringLiteral("Channel"));
    // QAction::setMenu() does not take ownership and these menus have no parent. Whoever replaces
    // one must dispose of the old one, as _setSubmenu() does, and the destructor deletes the last
    // ones.
    for (QAction* a : {inputsSubMenu_, playThruSubMenu_, channelSelectionMenu_})
        a->setMenu(new QMenu);
    menuButton_->setMenu(menu_);
    grid->addWidget(menuButton_, 0, 1);

    gainSlider_ = new PLSliderControl(view);
    gainSlider_->setObjectName(QStringLiteral("gainSlider"));
    gainSlider_->setSliderName(QStringLiteral("Gain"));
    gainSlider_->setMinimumSize(140, 24);
    grid->addWidget(gainSlider_, 0, 2);

    localPresetControl_ = new LocalPresetControl(view);
    localPresetControl_->setObjectName(QStringLiteral("localPresetControl"));
    localPresetControl_->setMinimumSize(120, 24);
    grid->addWidget(localPresetControl_, 0, 3);

    fftView_ = new AAFFTGLView(view);
    fftView_->setObjectName(QStringLiteral("fftView"));
    fftView_->setMinimumSize(320, 120);
    grid->addWidget(fftView_, 1, 0, 1, 4);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);
    setContentView(view);
}

AudioAnalysisPlugin::~AudioAnalysisPlugin()
{
    // Covers a plugin dropped without an explicit teardown. On this path shared_from_this() no
    // longer works, so prepareToBeDeleted() must not come to depend on it.
    if (!deleted())
        prepareToBeDeleted();
    for (QAction* a : {inputsSubMenu_, playThruSubMenu_, channelSelectionMenu_})
        if (a)
            delete a->menu();
}

// Second creation step, run once from create(). The order matters: the engine is created with the
// unique name, and it exists before setPluginName() so that the name is also forwarded to it. The
// input is set before the menus are first built.
void AudioAnalysisPlugin::_finishCreation()
{
    const auto self = std::static_pointer_cast<AudioAnalysisPlugin>(shared_from_this());
    const std::weak_ptr<AudioAnalysisPlugin> weak = self;

    setBasePluginName(QStringLiteral("Audio Analysis"));
    const QString name = ProjPlugins::generateUniqueNameForPlugin(*this);
    engine_ = AudioAnalysisEngine::create(name);
    engine_->setDelegate(std::static_pointer_cast<AudioAnalysisEngineDelegate>(self));
    setPluginName(name);

    optionsController_ = AAOptionsController::create();
    optionsController_->setAAPlugin(self);
    optionsController_->setFFTView(fftView_.data());
    fftView_->setSource(std::static_pointer_cast<AAFFTViewSource>(self));

    // The callbacks hold the plugin weakly. A strong pointer stored in the plugin's own button
    // would keep the plugin alive through itself, and it would never be destroyed.
    onOffButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock())
            p->onOffButtonUsed();
    });
    gainSlider_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock())
            p->gainSliderUsed();
    });
    // Logarithmic, marks at full, half and quarter gain, starting at full.
    gainSlider_->setSliderMode(1);
    for (double mark : {1.0, 0.5, 0.25})
        gainSlider_->createMarkWithRangedValue(mark);
    gainSlider_->setValueWithRangedValue(1.0, true);

    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<AudioAnalysisPlugin>>(self);
    if (const auto item = localPresetControl_->localPresetUIObject()) {
        item->setTriggerOnMain(true);
        item->addPresetTarget(localPresetTarget_, kTarget);
        item->setPresetTypeString(kPresetType);
    }

    auto& center = NotificationCenter::defaultCenter();
    // The handlers need no thread check of their own, since the menu methods move themselves to
    // the main thread. The channel menu is not rebuilt here; analysisDevicesChanged() covers it.
    devicesObserver_ = PLObserverToken(center.addObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (const auto p = weak.lock()) {
            p->_updateInputsMenu();
            p->_updatePlayThruMenu();
        }
    }));
    recentsObserver_ = PLObserverToken(center.addObserver(kRecentsChanged, nullptr, [weak](const PLNotification&) {
        if (const auto p = weak.lock())
            p->_updateInputsMenu();
    }));

    // The system input, analysed at once.
    engine_->setInputWithDeviceUID(kSystemInputUID, kSystemInputName);
    onOffButton_->setIntValue(1, true);
    // Built after the input has been set, so the ticks and the channel count are read from an
    // engine that already has its input.
    _updateInputsMenu();
    _updatePlayThruMenu();
    _updateChannelSelectionMenu();
}

// Teardown in dependency order, and harmless to call again once deleted() is true. The observers
// go first, so no device or recents notification starts a menu rebuild halfway through. Drawing
// pauses before the engine is taken down, because the view gets its frames from the engine through
// this plugin. The base class comes last.
void AudioAnalysisPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    devicesObserver_.reset();
    recentsObserver_.reset();
    if (fftView_)
        fftView_->pauseDrawing();
    if (engine_)
        engine_->prepareToBeDeleted();
    if (fftView_)
        fftView_->prepareToBeDeleted();
    if (localPresetControl_) {
        if (const auto item = localPresetControl_->localPresetUIObject())
            item->removePresetTargetForKey(kTarget);
        localPresetControl_->prepareToBeDeleted();
    }
    if (gainSlider_)
        gainSlider_->prepareToBeDeleted();
    if (onOffButton_)
        onOffButton_->prepareToBeDeleted();
    if (optionsController_) {
        // Inspection ends before the controller is taken down, so the controller is not torn down
        // while still registered as inspected.
        AAOptionsController::uninspectThisObject(optionsController_);
        optionsController_->prepareToBeDeleted();
    }
    PLPlugin::prepareToBeDeleted();
}

// ---------------------------------------------------------------- names, inspection, labels

void AudioAnalysisPlugin::setPluginName(const QString& name)
{
    PLPlugin::setPluginName(name);
    // Passes on what the base class stored, not the argument, so that plugin and engine agree even
    // if the two differ. An empty stored name leaves the engine's name as it was. The engine_
    // check allows calls made before the engine exists.
    if (engine_ && !pluginName().isEmpty())
        engine_->setPluginName(pluginName());
}

// The inspector works on the options controller, not on the plugin, so the plugin's inspected
// state is mirrored onto it. Before _finishCreation() has made the controller, only the base state
// changes.
void AudioAnalysisPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (!optionsController_)
        return;
    if (inspected)
        AAOptionsController::inspectThisObject(optionsController_);
    else
        AAOptionsController::uninspectThisObject(optionsController_);
}

void AudioAnalysisPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetControl_)
        localPresetControl_->setUIItemDescription(description);
    if (gainSlider_)
        gainSlider_->setUIItemDescription(description);
    if (onOffButton_)
        onOffButton_->setUIItemDescription(description);
    if (engine_)
        engine_->setUIItemDescription(description);
}

// Only sets a flag on the shared inspector, which reloads in its own refresh. Several calls in a
// row therefore cost one reload, and nothing happens while this plugin's controller is not
// inspected.
void AudioAnalysisPlugin::refreshInspectorIfInspected()
{
    if (optionsController_ && optionsController_->inspected())
        if (const auto insp = AAOptionsController::sharedInspector())
            insp->setTablesNeedRefresh(true);
}

// ---------------------------------------------------------------- actions

void AudioAnalysisPlugin::onOffButtonUsed()
{
    if (deleted() || !engine_ || !onOffButton_)
        return;
    engine_->setOn(onOffButton_->intValue() != 0);
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::gainSliderUsed()
{
    if (deleted() || !engine_ || !gainSlider_)
        return;
    // The ranged value is the gain itself, on the scale of the marks (1.0 is full, 0.5 half). The
    // raw slider position would not do, because the slider is logarithmic.
    engine_->setGain(gainSlider_->rangedValue());
}

// Handles a click on any entry of the input menu, nested ones included. Entries that are commands
// or not choices return early; the rest change the engine's input, then the recents, then the
// inspector and the menus.
void AudioAnalysisPlugin::inputsMenuUsed(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (deleted() || !engine_ || !item)
        return;
    // Clearing the recents leaves the current input alone. The menu is not rebuilt here, as
    // recentsObserver_ does that when the recents change is announced.
    if (item->tag() == PLAudioDeviceMenus::ClearRecentsTag) {
        PLAudioInputRecents::clearRecentInputs();
        return;
    }
    if (PLAudioDeviceMenus::isInputMenuNonChoice(item))
        return;
    QString name = item->title();
    const QVariant represented = item->representedObject();
    // An entry whose represented object is not a string gives an empty UID; the engine then has
    // only the name to go by.
    QString uid = represented.typeId() == QMetaType::QString ? represented.toString() : QString();
    // Off is expressed as an empty name with an empty UID, which also keeps it out of the recents
    // below.
    if (name == QLatin1String("Off")) {
        name.clear();
        uid.clear();
    }
    // Read before the input is set, since afterwards the engine would report the new device.
    const QString old = engine_->deviceUID();
    engine_->setInputWithDeviceUID(uid, name);
    // Choosing the device already in use is not noted again: old "A" and new "A" is skipped, while
    // old "A" and new "B" is noted. If either UID is empty the two can't be compared, so the
    // choice is noted.
    if (!name.isEmpty() && (old.isEmpty() || uid.isEmpty() || old != uid))
        PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), uid, name);
    refreshInspectorIfInspected();
    _updateInputsMenu();
    // A different input can have a different number of channels, so the channel menu follows each
    // choice.
    _updateChannelSelectionMenu();
}

void AudioAnalysisPlugin::outputsMenuUsed(const QString& title, const QString& uid)
{
    if (deleted() || !engine_)
        return;
    // Off clears both name and UID. The default output entry comes through the other branch with
    // an empty UID, so the engine recognises it by its title, kDefaultOutputName.
    if (title == QLatin1String("Off"))
        engine_->setOutputWithDeviceUID(QString(), QString());
    else
        engine_->setOutputWithDeviceUID(uid, title);
    _updatePlayThruMenu();
    refreshInspectorIfInspected();
}

// The tag is a channel index from zero, or -1 for all channels. The entry labelled "3" sends 2.
void AudioAnalysisPlugin::channelMenuUsed(int tag)
{
    if (deleted() || !engine_)
        return;
    engine_->prepareToExtractChannel(tag);
    _updateChannelSelectionMenu();
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::addBiquadDS()
{
    if (deleted() || !engine_)
        return;
    // The view reads the filter list when it draws, so drawing stops while the list changes. Each
    // pause needs its resume on every path that follows it.
    if (fftView_)
        fftView_->pauseDrawing();
    engine_->addBiquadDS();
    if (fftView_)
        fftView_->resumeDrawing();
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::removeSelectedBiquadDS()
{
    if (deleted() || !engine_ || !fftView_)
        return;
    const int index = fftView_->selectedFilterIndex();
    // A negative index means no filter is selected. Returning before pauseDrawing() keeps the
    // pause and resume paired.
    if (index < 0)
        return;
    fftView_->pauseDrawing();
    engine_->removeFilterAtIndex(index);
    // Later filters move down by one on removal. With filters 0, 1 and 2, removing 1 turns the old
    // 2 into 1, so a kept selection would silently point at a different filter.
    fftView_->setSelectedFilterIndex(-1);
    fftView_->resumeDrawing();
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::autospaceAllFilters()
{
    if (deleted() || !engine_)
        return;
    engine_->autospaceAllFilters();
    if (fftView_)
        fftView_->markForUpdate();
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::prepareDefaultFilters()
{
    if (deleted() || !engine_)
        return;
    if (fftView_)
        fftView_->pauseDrawing();
    engine_->prepareDefaultFilters();
    if (fftView_)
        fftView_->resumeDrawing();
    refreshInspectorIfInspected();
}

// ---------------------------------------------------------------- menus

bool AudioAnalysisPlugin::_sentToMain(void (AudioAnalysisPlugin::*rebuild)())
{
    // Returns true when the call came from another thread and has been queued for main; the caller
    // must then return at once. The queued call enters the same method again on main, gets false
    // here and does the work. The plugin is held weakly because it may be gone by then, and the
    // rebuild methods check deleted() after this call because teardown may have happened in
    // between.
    if (isMainThread())
        return false;
    const std::weak_ptr<AudioAnalysisPlugin> weak = std::static_pointer_cast<AudioAnalysisPlugin>(shared_from_this());
    runOnMain([weak, rebuild] {
        if (const auto p = weak.lock())
            (p.get()->*rebuild)();
    });
    return true;
}

void AudioAnalysisPlugin::_setSubmenu(QAction* item, QMenu* menu)
{
    if (!item)
        return;
    QMenu* old = item->menu();
    item->setMenu(menu);
    // Deleted later, not at once: a rebuild often runs inside the triggered handler of an action
    // in this very menu, as when channelMenuUsed() rebuilds the channel menu. Deleting it directly
    // would destroy the action and its running lambda.
    if (old)
        old->deleteLater();
}

// Turns a menu description into a real menu, calling itself for nested ones with the same UID, so
// the current device is ticked at whatever depth it appears. The menu returned has no parent; the
// caller must place it and see to its deletion.
QMenu* AudioAnalysisPlugin::_inputsMenuFromMenuRep(const PLMenuRep& rep, const QString& currentUID)
{
    auto* menu = new QMenu(rep.title());
    const std::weak_ptr<AudioAnalysisPlugin> weak = std::static_pointer_cast<AudioAnalysisPlugin>(shared_from_this());
    for (qint64 i = 0; i < rep.numberOfItems(); ++i) {
        const auto item = rep.itemAtIndex(i);
        if (!item)
            continue;
        if (item->isSeparatorItem()) {
            menu->addSeparator();
            continue;
        }
        if (item->hasSubmenu() && item->submenu()) {
            QMenu* sub = _inputsMenuFromMenuRep(*item->submenu(), currentUID);
            sub->setTitle(item->title());
            sub->setIcon(iconOf(item->image()));
            sub->setEnabled(item->enabled());
            menu->addMenu(sub);
            continue;
        }
        QAction* a = menu->addAction(iconOf(item->image()), item->title());
        a->setEnabled(item->enabled());
        a->setToolTip(item->toolTip());
        a->setData(item->representedObject());
        a->setProperty("PLTag", item->tag());
        // The recents header gets neither a tick nor a handler, so clicking it does nothing.
        if (item->tag() == PLAudioDeviceMenus::RecentsHeaderTag)
            continue;
        const QVariant represented = item->representedObject();
        // Only entries whose string equals the current UID become checkable, so the others show no
        // box. With an empty current UID nothing is ticked; without that test, entries carrying an
        // empty string would match.
        if (!currentUID.isEmpty() && represented.typeId() == QMetaType::QString && represented.toString() == currentUID) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        // The lambda shares ownership of the item, so the entry outlives the description it came
        // from. With the action as context object, the connection ends when the action is deleted.
        QObject::connect(a, &QAction::triggered, a, [weak, item] {
            if (const auto p = weak.lock())
                p->inputsMenuUsed(item);
        });
    }
    return menu;
}

void AudioAnalysisPlugin::_updateInputsMenu()
{
    if (_sentToMain(&AudioAnalysisPlugin::_updateInputsMenu))
        return;
    if (deleted() || !engine_)
        return;
    const auto rep = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), false);
    // With nothing to show, the previous menu stays in place instead of being replaced by an empty
    // one.
    if (!rep || rep->numberOfItems() == 0)
        return;
    _setSubmenu(inputsSubMenu_, _inputsMenuFromMenuRep(*rep, engine_->deviceUID()));
}

void AudioAnalysisPlugin::_updatePlayThruMenu()
{
    if (_sentToMain(&AudioAnalysisPlugin::_updatePlayThruMenu))
        return;
    if (deleted() || !engine_)
        return;
    const auto outputs = PLAudioManager::defaultManager().outputs().lockCreateArrayCopy();
    // An empty device list also keeps the old menu, so Off and the default entry are not rebuilt
    // until there is at least one output.
    if (outputs.isEmpty())
        return;
    const QString current = engine_->outputDeviceName();
    const QString currentUID = engine_->outputDeviceUID();
    const std::weak_ptr<AudioAnalysisPlugin> weak = std::static_pointer_cast<AudioAnalysisPlugin>(shared_from_this());
    auto* menu = new QMenu;
    auto add = [&](const QString& title, const QString& uid, const QImage& image, bool on) {
        QAction* a = menu->addAction(iconOf(PLAudioDeviceMenus::menuImageFromImage(image)), title);
        a->setCheckable(true);
        a->setChecked(on);
        a->setData(uid);
        QObject::connect(a, &QAction::triggered, a, [weak, title, uid] {
            if (const auto p = weak.lock())
                p->outputsMenuUsed(title, uid);
        });
    };
    // An empty output name in the engine means play-through is off, which ticks this entry and,
    // through the test in the loop, none of the devices.
    add(QStringLiteral("Off"), QString(), PLAudioDeviceMenus::menuImageForNoOutput(), current.isEmpty());
    menu->addSeparator();
    add(AudioAnalysisEngine::kDefaultOutputName, QString(), PLAudioDeviceMenus::menuImageForDefaultOutput(),
        current == AudioAnalysisEngine::kDefaultOutputName);
    menu->addSeparator();
    for (const auto& device : outputs) {
        if (!device)
            continue;
        const QString uid = device->deviceUID();
        // The UID decides when the engine has one; the name counts only without it. With two
        // devices named "USB", UIDs "A" and "B", and current UID "B", only the second is ticked.
        // While the default output is chosen no device is ticked by this test, even the one that
        // currently serves as default.
        const bool on = current != AudioAnalysisEngine::kDefaultOutputName &&
                        ((!currentUID.isEmpty() && uid == currentUID) || (currentUID.isEmpty() && device->MirxName() == current));
        add(device->MirxName(), uid, device->deviceThumbnail(), !current.isEmpty() && on);
    }
    _setSubmenu(playThruSubMenu_, menu);
}

void AudioAnalysisPlugin::_updateChannelSelectionMenu()
{
    if (_sentToMain(&AudioAnalysisPlugin::_updateChannelSelectionMenu))
        return;
    if (deleted() || !engine_)
        return;
    const int active = engine_->activeChannel();
    const int n = int(engine_->inputChannelCount());
    const std::weak_ptr<AudioAnalysisPlugin> weak = std::static_pointer_cast<AudioAnalysisPlugin>(shared_from_this());
    auto* menu = new QMenu;
    auto add = [&](const QString& title, int tag) {
        QAction* a = menu->addAction(title);
        a->setCheckable(true);
        a->setChecked(tag == active);
        a->setProperty("PLTag", qint64(tag));
        QObject::connect(a, &QAction::triggered, a, [weak, tag] {
            if (const auto p = weak.lock())
                p->channelMenuUsed(tag);
        });
        return a;
    };
    add(QStringLiteral("All"), -1);
    // Labels count from one and tags from zero: two channels give "1" with tag 0 and "2" with tag
    // 1.
    for (int c = 0; c < n; ++c)
        add(QString::number(c + 1), c);
    // The chosen channel stays visible even if the input doesn't have it. With two channels and
    // active 5 the menu reads All, 1, 2, a separator, then a ticked "6" with the unavailable icon
    // and tooltip. With no channels at all, "6" follows All without separator or icon, since an
    // absent input says nothing about the channel.
    if (active >= 0 && active >= n) {
        if (n > 0)
            menu->addSeparator();
        QAction* a = add(QString::number(active + 1), active);
        if (n > 0) {
            a->setIcon(iconOf(PLAudioChannelMenu::unavailableImage()));
            a->setToolTip(AudioAnalysisEngine::unavailableChannelToolTip());
        }
    }
    if (channelSelectionMenu_)
        channelSelectionMenu_->setProperty("PLTag", qint64(-1));
    _setSubmenu(channelSelectionMenu_, menu);
}

// ---------------------------------------------------------------- engine notifications

void AudioAnalysisPlugin::analysisFiltersChanged()
{
    if (fftView_)
        fftView_->markForUpdate();
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::analysisDevicesChanged()
{
    _updateInputsMenu();
    _updatePlayThruMenu();
    _updateChannelSelectionMenu();
    refreshInspectorIfInspected();
}

// ---------------------------------------------------------------- the view's source

QList<AAFFTViewSource::Filter> AudioAnalysisPlugin::viewFilters() const
{
    QList<Filter> out;
    if (!engine_)
        return out;
    for (const auto& f : engine_->filters()) {
        if (!f)
            continue;
        // Copies plain values, so the view draws without holding on to the engine's filter
        // objects.
        out.append(Filter{f->nodeName(), f->frequency(), f->width(), f->peak(), f->displayPeak()});
    }
    return out;
}

AAFFTViewSource::Frame AudioAnalysisPlugin::viewFrame() const
{
    Frame frame;
    // The engine's data is fetched once and each field is taken from it, so points, level and peak
    // in one frame belong together. Without an engine or data the frame keeps its defaults.
    const auto data = engine_ ? engine_->viewData() : nullptr;
    if (!data)
        return frame;
    frame.displayPoints = data->displayResults;
    frame.audioLevel = data->audioLevel;
    if (data->results) {
        // Set only when there are results, which lets the view tell a missing peak frequency from
        // a real one.
        frame.hasResults = true;
        frame.sampleRate = data->results->sampleRate();
        frame.peakFrequency = data->results->peakFrequency();
    }
    return frame;
}

void AudioAnalysisPlugin::resetDisplayValues()
{
    if (engine_)
        engine_->resetDisplayValues();
}

void AudioAnalysisPlugin::resetDisplayPeak(int filterIndex)
{
    if (!engine_)
        return;
    const auto filters = engine_->filters();
    if (filterIndex >= 0 && filterIndex < filters.size() && filters[filterIndex])
        filters[filterIndex]->resetDisplayPeak();
}

void AudioAnalysisPlugin::setFilterFrequencyAndWidth(int filterIndex, double frequency, double width)
{
    if (deleted() || !engine_)
        return;
    // The index comes from the view and may be out of date if filters were removed meanwhile. The
    // check and both writes use the same local list, so they refer to the same filter.
    const auto filters = engine_->filters();
    if (filterIndex < 0 || filterIndex >= filters.size() || !filters[filterIndex])
        return;
    filters[filterIndex]->setFrequency(float(frequency));
    filters[filterIndex]->setWidth(float(width));
    refreshInspectorIfInspected();
}

void AudioAnalysisPlugin::viewSelectedFilter(int filterIndex)
{
    if (deleted() || !optionsController_)
        return;
    // Only a real selection asks the window to inspect. A deselection, with a negative index,
    // still reaches the options controller below, so its latent index is updated either way.
    if (filterIndex >= 0)
        if (DragTabWindow* window = dragTabWindow())
            window->inspectSelectedController();
    optionsController_->setLatentFilterIndex(filterIndex);
}

// ---------------------------------------------------------------- snapshots

QVariantMap AudioAnalysisPlugin::createLocalPresetSnapshot()
{
    return engine_ && !deleted() ? engine_->createLocalPresetSnapshot() : QVariantMap();
}

void AudioAnalysisPlugin::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || !engine_)
        return;
    if (fftView_)
        fftView_->pauseDrawing();
    engine_->loadLocalPresetSnapshot(snapshot);
    if (fftView_)
        fftView_->resumeDrawing();
    refreshInspectorIfInspected();
}

QVariantMap AudioAnalysisPlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    const QVariantMap engine = engine_->createSnapshot();
    // The engine's entries lie flat beside those of the base class, not in a map of their own.
    // insert() replaces an existing key, so an engine key must not repeat a base key or one of the
    // control keys added below.
    for (auto it = engine.cbegin(); it != engine.cend(); ++it)
        s.insert(it.key(), it.value());
    if (localPresetControl_)
        s.insert(QStringLiteral("lclPrsts"), localPresetControl_->createLocalSnapshot());
    if (gainSlider_)
        s.insert(QStringLiteral("gainSlider"), gainSlider_->createSnapshot());
    if (onOffButton_)
        s.insert(QStringLiteral("onOffButton"), onOffButton_->createSnapshot());
    return s;
}

void AudioAnalysisPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    if (fftView_)
        fftView_->pauseDrawing();
    // Taken from the snapshot itself and handed to the engine, separately from restoreContent(),
    // which is asked only after the base class has loaded and decides whether engine and controls
    // are restored at all.
    const bool restContent = snapshot.value(QStringLiteral("RestContent")).toBool();
    PLPlugin::loadSnapshot(snapshot);
    if (restoreContent()) {
        // The engine loads before the controls, so the gain and on state pushed from the restored
        // slider and button are the ones that stand. A control whose key is absent keeps its
        // present state.
        engine_->loadSnapshot(snapshot, restContent);
        if (localPresetControl_ && snapshot.contains(QStringLiteral("lclPrsts")))
            localPresetControl_->loadLocalSnapshot(mapAt(snapshot, "lclPrsts"), false);
        if (gainSlider_ && snapshot.contains(QStringLiteral("gainSlider"))) {
            gainSlider_->loadSnapshot(mapAt(snapshot, "gainSlider"), false);
            // Pushes the restored position to the engine explicitly, so the gain in use matches
            // what the slider shows.
            gainSliderUsed();
        }
        if (onOffButton_ && snapshot.contains(QStringLiteral("onOffButton"))) {
            onOffButton_->loadSnapshot(mapAt(snapshot, "onOffButton"), false);
            // Comes after the device and gain have been restored. It calls the engine directly
            // instead of onOffButtonUsed(), as the inspector is marked once below for the whole
            // load.
            engine_->setOn(onOffButton_->intValue() != 0);
        }
        _updateInputsMenu();
        _updatePlayThruMenu();
        _updateChannelSelectionMenu();
        refreshInspectorIfInspected();
    }
    // Resumed whether or not content was restored.
    if (fftView_)
        fftView_->resumeDrawing();
}
