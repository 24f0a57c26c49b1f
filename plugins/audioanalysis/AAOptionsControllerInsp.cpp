/*
 * Builds and runs the inspector pane for an audio analysis plugin: device and channel menus, the
 * filter table and its buttons. User actions look up the first inspected options object, follow it
 * to the plugin and its engine, apply the change there, and then rebuild the affected controls
 * from what the engine reports. Changes from elsewhere raise flags that refresh() serves.
 * awakeFromNib() must run first, because until then there are no controls and the update functions
 * return early. reloading_ separates table changes made by the code from those made by the user.
 */
#include "plugins/audioanalysis/AAOptionsControllerInsp.h"

#include "audio/PLAudioChannelMenu.h"
#include "plugins/audioanalysis/AABiquadDSInsp.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "audio/panels/PLAudioInputPopUps.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "plugins/audioanalysis/AAOptionsController.h"
#include "plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Serves as menu title and as key: outputsMenuUsed() recognises the entry by comparing with this
// text.
const QString kNoPlayThru = QStringLiteral("No Play-Thru");
// Selected in the input menu when a click has to be undone and the engine has no device name.
const QString kSystemInputName = QStringLiteral("<System Input>");

PLPopUpButton* makePopUp(const char* name, QWidget* parent)
{
    auto* b = new PLPopUpButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTriggerOnMain(true);
    b->setPreventClickInspect(true);
    b->setMinimumSize(160, 22);
    return b;
}

QPushButton* makeButton(const char* name, const char* title, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(title), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

AAOptionsControllerInspector::AAOptionsControllerInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

void AAOptionsControllerInspector::prepareToBeDeleted()
{
    // The observer callbacks capture this, so their tokens are dropped before the base class is
    // torn down.
    devicesObserver_.reset();
    recentsObserver_.reset();
    InspectorObject::prepareToBeDeleted();
}

AAOptionsControllerInspector::~AAOptionsControllerInspector()
{
    devicesObserver_.reset();
    recentsObserver_.reset();
    // The class-wide one dies at process exit, after the application: its pane is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void AAOptionsControllerInspector::awakeFromNib()
{
    // Repeated calls keep the existing pane. Without a QApplication, for instance under a plain
    // QCoreApplication, no widgets can be created, so the controls stay null and the functions
    // using them must test for that.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    inputsPopUpButton_ = makePopUp("inputsPopUpButton", view);
    channelSelectionPopUpButton_ = makePopUp("channelSelectionPopUpButton", view);
    playThruPopUpButton_ = makePopUp("playThruPopUpButton", view);
    playThruChannelsPopUpButton_ = makePopUp("playThruChannelsPopUpButton", view);
    form->addRow(QStringLiteral("Input"), inputsPopUpButton_);
    form->addRow(QStringLiteral("Channel"), channelSelectionPopUpButton_);
    form->addRow(QStringLiteral("Play-Thru"), playThruPopUpButton_);
    form->addRow(QStringLiteral("Play-Thru Channels"), playThruChannelsPopUpButton_);
    column->addLayout(form);
    // The callback arguments are ignored; each handler reads the selected item from its own
    // button, so the selection must already have changed when it runs.
    inputsPopUpButton_->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { inputsMenuUsed(); });
    channelSelectionPopUpButton_->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { channelMenuUsed(); });
    playThruPopUpButton_->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { outputsMenuUsed(); });
    playThruChannelsPopUpButton_->setAction(
        [this](const std::shared_ptr<MirxObject>&, const PLUISender&) { playThruChannelsMenuUsed(); });

    filtersTable_ = new QTableWidget(0, 1, view);
    filtersTable_->setObjectName(QStringLiteral("filtersTable"));
    filtersTable_->setHorizontalHeaderLabels({QStringLiteral("Filter")});
    filtersTable_->horizontalHeader()->setStretchLastSection(true);
    filtersTable_->verticalHeader()->hide();
    filtersTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    filtersTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    filtersTable_->setMinimumHeight(110);
    // The table is also the context object, so the connection ends with it. Filling the table
    // emits itemChanged as well; without the reloading_ test each reload would enter
    // filterNameEdited(), which reloads again.
    QObject::connect(filtersTable_, &QTableWidget::itemChanged, filtersTable_, [this](QTableWidgetItem* item) {
        if (!reloading_ && item)
            filterNameEdited(item->row(), item->text());
    });
    // Passes a row picked by the user to the filter inspector and the spectrum view. During a
    // reload it stays silent, and reloadFilterTable() informs both itself.
    QObject::connect(filtersTable_, &QTableWidget::itemSelectionChanged, filtersTable_, [this] {
        if (reloading_)
            return;
        const auto p = plugin();
        const int row = filtersTable_->currentRow();
        if (!p || !p->engine())
            return;
        const auto filters = p->engine()->filters();
        // The current row can outlast the selection or the filter it stood for, so both the
        // selection and the range are tested before the list is indexed.
        const bool selected = !filtersTable_->selectedItems().isEmpty() && row >= 0 && row < filters.size();
        AABiquadDSInspector::inspectFilter(selected ? filters[row] : nullptr);
        if (AAFFTGLView* v = p->fftView())
            v->setSelectedFilterIndex(filtersTable_->selectedItems().isEmpty() ? -1 : row);
    });
    column->addWidget(filtersTable_, 1);
    auto* buttons = new QHBoxLayout;
    addButton_ = makeButton("addButton", "+", view);
    removeButton_ = makeButton("removeButton", "-", view);
    autospaceButton_ = makeButton("autospaceButton", "Autospace", view);
    defaultsButton_ = makeButton("resetToDefaultButton", "Defaults", view);
    for (QPushButton* b : {addButton_.data(), removeButton_.data(), autospaceButton_.data(), defaultsButton_.data()})
        buttons->addWidget(b);
    QObject::connect(addButton_, &QPushButton::clicked, addButton_, [this] { addButtonUsed(); });
    QObject::connect(removeButton_, &QPushButton::clicked, removeButton_, [this] { removeButtonUsed(); });
    QObject::connect(autospaceButton_, &QPushButton::clicked, autospaceButton_, [this] { autospaceButtonUsed(); });
    QObject::connect(defaultsButton_, &QPushButton::clicked, defaultsButton_, [this] { resetToDefaultUsed(); });
    column->addLayout(buttons);

    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QStringLiteral("AudioAnalysisPlugin"));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    // From here on objectView() is set, which is what makes a second awakeFromNib() return early.
    setObjectView(view);

    auto& center = NotificationCenter::defaultCenter();
    // On main; the devices still post while the program quits, when the menus are past updating.
    devicesObserver_ = PLObserverToken(center.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [this](const PLNotification&) {
        if (deleted() || !QCoreApplication::instance())
            return;
        // The input channel menu is not rebuilt here; that happens in refresh() when the tables
        // are marked, and after a channel is picked.
        _updateInputsMenu();
        _updateOutputsMenu();
        _updatePlayThruChannelsMenu();
    }));
    recentsObserver_ = PLObserverToken(center.addMainThreadObserver(QStringLiteral("PLAudioInputRecentsChangedNotification"), nullptr,
                                                                    [this](const PLNotification&) {
                                                                        if (deleted() || !QCoreApplication::instance())
                                                                            return;
                                                                        _updateInputsMenu();
                                                                        // The input menu has just been given new contents;
                                                                        // the refresh selects the engine's device in it
                                                                        // again.
                                                                        setNeedsRefresh(true);
                                                                    }));
    _updateInputsMenu();
    _updateOutputsMenu();
    // With nothing inspected this shows the automatic selection and leaves the button disabled.
    _updatePlayThruChannelsMenu();
}

std::shared_ptr<AAOptionsController> AAOptionsControllerInspector::firstOptions() const
{
    return std::dynamic_pointer_cast<AAOptionsController>(firstInspectedObject());
}

// Null when nothing is inspected or the plugin has gone. The weak link is locked here, so callers
// keep the returned pointer for the whole action and the plugin cannot vanish halfway.
std::shared_ptr<AudioAnalysisPlugin> AAOptionsControllerInspector::plugin() const
{
    const auto o = firstOptions();
    return o ? o->aaPlugin() : nullptr;
}

// ---------------------------------------------------------------- inspection

void AAOptionsControllerInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // Marked before the base call, so that any refresh following the change of objects finds the
    // flag set and rebuilds the table for the new first object.
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

// Adding an object takes the same path as inspecting one; the base class's own function for adding
// is not used.
void AAOptionsControllerInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    inspectThisObject(object);
}

void AAOptionsControllerInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void AAOptionsControllerInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
}

void AAOptionsControllerInspector::setTablesNeedRefresh(bool needs)
{
    // Clearing only lowers the flag. Setting it must also request a refresh, because the flag is
    // read nowhere but in refresh().
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

// Brings the controls in line with the engine. The device selections are renewed on each pass,
// while the table and channel menus are rebuilt only when marked. The result is that of the base
// class; work done here does not alter it.
bool AAOptionsControllerInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto o = firstOptions();
    const auto p = o ? o->aaPlugin() : nullptr;
    // Leaving here does not touch tablesNeedRefresh_, so a pending rebuild waits for a refresh
    // that finds an engine.
    if (!p || !p->engine())
        return changed;
    const auto& engine = p->engine();
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(p->pluginName()));
    if (inputsPopUpButton_ && !engine->deviceName().isEmpty())
        inputsPopUpButton_->selectItemWithTitle(engine->deviceName(), false);
    if (playThruPopUpButton_) {
        const QString out = engine->outputDeviceName();
        // An empty name means no play-through. Its entry is at index 0 because
        // _updateOutputsMenu() adds it first; the two must stay in step.
        if (out.isEmpty())
            playThruPopUpButton_->selectItemAtIndex(0, false);
        else
            playThruPopUpButton_->selectItemWithTitle(out, false);
    }
    // exchange() reads and clears the flag in one step, so one request leads to one rebuild.
    if (tablesNeedRefresh_.exchange(false)) {
        reloadFilterTable();
        _updateChannelSelectionMenu();
        _updatePlayThruChannelsMenu();
    }
    return changed;
}

// Rebuilds the rows from the engine's filter list, then selects the latent index and passes that
// choice to the filter inspector. With no plugin or engine the list is empty and the table is
// cleared. It can be called directly after an edit as well as from refresh().
void AAOptionsControllerInspector::reloadFilterTable()
{
    if (!filtersTable_)
        return;
    const auto o = firstOptions();
    const auto p = o ? o->aaPlugin() : nullptr;
    const auto filters = p && p->engine() ? p->engine()->filters() : QList<std::shared_ptr<AABiquadDS>>();
    // Setting items and selecting rows emit the same signals as user edits, so both table handlers
    // are muted until the rows and the selection are complete.
    reloading_ = true;
    filtersTable_->setRowCount(int(filters.size()));
    // A null filter still gets a row, with empty text, so that row numbers remain equal to filter
    // indices. The table owns the new item and deletes the one it replaces.
    for (int i = 0; i < filters.size(); ++i)
        filtersTable_->setItem(i, 0, new QTableWidgetItem(filters[i] ? filters[i]->nodeName() : QString()));
    // The latent row (a clicked handle) is selected once.
    const int latent = o ? o->latentFilterIndex() : -1;
    // An index of -1, or one past the end after filters were removed, clears the selection: with
    // three filters only 0 to 2 select a row.
    if (latent >= 0 && latent < filters.size())
        filtersTable_->selectRow(latent);
    else
        filtersTable_->clearSelection();
    reloading_ = false;
    // A rebuild made directly, as after the add button, thus leaves no second one for the next
    // refresh.
    tablesNeedRefresh_.store(false);
    // The selection handler was muted above, so the filter inspector has to be told here.
    AABiquadDSInspector::inspectFilter(latent >= 0 && latent < filters.size() ? filters[latent] : nullptr);
    if (p && p->fftView() && latent >= 0)
        p->fftView()->setSelectedFilterIndex(latent);
}

// ---------------------------------------------------------------- menus

void AAOptionsControllerInspector::_updateInputsMenu()
{
    if (deleted() || !inputsPopUpButton_)
        return;
    const auto rep = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), false);
    // Without a new menu the button keeps its present one.
    if (!rep)
        return;
    // The search entry has to be in the menu before the button takes over its contents.
    PLAudioInputPopUps::addSearchItemToInputsMenu(rep, inputsPopUpButton_.data());
    inputsPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(rep);
}

void AAOptionsControllerInspector::_updateOutputsMenu()
{
    if (deleted() || !playThruPopUpButton_)
        return;
    auto rep = PLMenuRep::create();
    // Each entry carries its device UID as represented object. The two fixed entries carry an
    // empty QVariant, which outputsMenuUsed() turns into an empty string.
    auto add = [&](const QString& title, const QVariant& uid, const QImage& image) {
        auto item = PLMenuItemRep::createWithTitle(title, uid);
        item->setImage(PLAudioDeviceMenus::menuImageFromImage(image));
        rep->addItem(item);
    };
    add(kNoPlayThru, QVariant(), PLAudioDeviceMenus::menuImageForNoOutput());
    rep->addSeparatorItem();
    add(AudioAnalysisEngine::kDefaultOutputName, QVariant(), PLAudioDeviceMenus::menuImageForDefaultOutput());
    rep->addSeparatorItem();
    for (const auto& device : PLAudioManager::defaultManager().outputs().lockCreateArrayCopy())
        if (device)
            add(device->MirxName(), device->deviceUID(), device->deviceThumbnail());
    playThruPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(rep);
}

// Tags hold the engine's channel index counted from 0, while titles count from 1, and -1 stands
// for all channels. Two inputs give "All" with tag -1, "1" with tag 0 and "2" with tag 1.
void AAOptionsControllerInspector::_updateChannelSelectionMenu()
{
    const auto p = plugin();
    if (deleted() || !channelSelectionPopUpButton_ || !p || !p->engine())
        return;
    const int n = int(p->engine()->inputChannelCount());
    const int a = p->engine()->activeChannel();
    auto rep = PLMenuRep::create();
    auto add = [&](const QString& title, int tag) {
        auto item = PLMenuItemRep::createWithTitle(title);
        item->setTag(tag);
        rep->addItem(item);
        return item;
    };
    add(QStringLiteral("All"), -1);
    for (int c = 0; c < n; ++c)
        add(QString::number(c + 1), c);
    // The active channel may lie beyond what the device offers. With two inputs and active channel
    // 5 an entry "6" with tag 5 is added below a separator and marked unavailable, so the menu can
    // still show the choice. With no input channels at all the entry is added without separator or
    // mark.
    if (a >= 0 && a >= n) {
        if (n > 0)
            rep->addSeparatorItem();
        const auto extra = add(QString::number(a + 1), a);
        if (n > 0) {
            extra->setImage(PLAudioChannelMenu::unavailableImage());
            extra->setToolTip(AudioAnalysisEngine::unavailableChannelToolTip());
        }
    }
    channelSelectionPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(rep);
    // Looked up by tag, because "All" and the separator make menu positions differ from channel
    // indices.
    const qint64 index = rep->indexOfItemWithTag(a);
    if (index != PLMenuRep::NotFound)
        channelSelectionPopUpButton_->selectItemAtIndex(index, false);
}

// Rebuilds the play-through channel menu from the engine's selection, or from the automatic one if
// there is no engine or selection. The button ends up enabled only if an output device is chosen.
void AAOptionsControllerInspector::_updatePlayThruChannelsMenu()
{
    if (deleted() || !playThruChannelsPopUpButton_)
        return;
    const auto p = plugin();
    const auto engine = p ? p->engine() : nullptr;
    auto selection = engine ? engine->playThruChannelSelection() : nullptr;
    if (!selection)
        selection = PLAudioChannelSelection::automaticSelection();
    const bool chosen = engine && !engine->outputDeviceName().isEmpty();
    // The running output's channels, else those of the chosen device (the output may start later).
    uint64_t channels = engine ? engine->playThruOutputChannelCount() : 0;
    if (chosen && channels == 0) {
        auto& manager = PLAudioManager::defaultManager();
        const QString name = engine->outputDeviceName();
        // The default output is stored under a fixed name, not a device's own, so it is resolved
        // through the manager; other outputs are looked up by UID and name. If no device or format
        // is found the count remains 0.
        const auto device = name == AudioAnalysisEngine::kDefaultOutputName
                                ? manager.defaultOutputDevice()
                                : manager.outputDeviceWithUID(engine->outputDeviceUID(), name);
        if (const auto f = device ? device->outputFormat() : std::nullopt)
            channels = f->streamDescription.channelsPerFrame;
    }
    PLAudioChannelMenu builder;
    builder.setChannelCount(channels);
    builder.setKinds(7);
    builder.setCurrentSelection(selection);
    const auto rep = builder.menuRep();
    playThruChannelsPopUpButton_->setEnabled(true);
    playThruChannelsPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(rep);
    qint64 index = 0;
    // The item is searched in the button's own menu after the update, since the index is applied
    // to that menu and not to the builder's. If nothing matches, the first entry is selected.
    const auto item = PLAudioChannelMenu::itemWithSelection(selection, playThruChannelsPopUpButton_->buttonMenuRep());
    if (item)
        if (const auto menu = playThruChannelsPopUpButton_->buttonMenuRep())
            if (const qint64 i = menu->indexOfItem(item); i != PLMenuRep::NotFound)
                index = i;
    playThruChannelsPopUpButton_->selectItemAtIndex(index, false);
    // Comes last, replacing the enabled state set before the menu was updated.
    playThruChannelsPopUpButton_->setEnabled(chosen);
}

// ---------------------------------------------------------------- actions

void AAOptionsControllerInspector::inputsMenuUsed()
{
    const auto p = plugin();
    if (deleted() || !p || !p->engine() || !inputsPopUpButton_)
        return;
    const auto item = inputsPopUpButton_->selectedItem();
    // Separators, disabled entries and entries that are no device must not reach the plugin. The
    // click has already moved the button's selection, so after any special handling it is put back
    // to the engine's device.
    if (!item || !item->enabled() || item->isSeparatorItem() || PLAudioDeviceMenus::isInputMenuNonChoice(item)) {
        if (item)
            PLAudioDeviceMenus::handleInputMenuNonChoice(item, [](const std::shared_ptr<PLMenuItemRep>&) { return true; });
        const QString name = p->engine()->deviceName();
        inputsPopUpButton_->selectItemWithTitle(name.isEmpty() ? kSystemInputName : name, false);
        setNeedsRefresh(true);
        return;
    }
    p->inputsMenuUsed(item);
    // Another input can have a different number of channels, so the channel menu has to be rebuilt
    // along with the table.
    setTablesNeedRefresh(true);
}

void AAOptionsControllerInspector::channelMenuUsed()
{
    const auto p = plugin();
    if (deleted() || !p || !channelSelectionPopUpButton_)
        return;
    const auto item = channelSelectionPopUpButton_->selectedItem();
    if (!item)
        return;
    p->channelMenuUsed(int(item->tag()));
    // The rebuild also drops an unavailable channel's extra entry once the engine's active channel
    // is another one, as that entry exists only for the active channel.
    _updateChannelSelectionMenu();
}

void AAOptionsControllerInspector::outputsMenuUsed()
{
    const auto p = plugin();
    if (deleted() || !p || !playThruPopUpButton_)
        return;
    const auto item = playThruPopUpButton_->selectedItem();
    if (!item)
        return;
    const QString title = item->title();
    const QVariant uid = item->representedObject();
    // The menu's wording is translated to "Off" for the plugin. Only a string counts as UID, so
    // the fixed entries pass an empty one.
    p->outputsMenuUsed(title == kNoPlayThru ? QStringLiteral("Off") : title,
                       uid.typeId() == QMetaType::QString ? uid.toString() : QString());
    // Both the channel count and the enabled state of that menu depend on the output just chosen.
    _updatePlayThruChannelsMenu();
}

void AAOptionsControllerInspector::playThruChannelsMenuUsed()
{
    const auto p = plugin();
    if (deleted() || !p || !p->engine() || !playThruChannelsPopUpButton_)
        return;
    // An entry without a selection changes nothing in the engine; the rebuild below then returns
    // the button to the engine's current selection.
    if (const auto selection = PLAudioChannelMenu::selectionOfItem(playThruChannelsPopUpButton_->selectedItem()))
        p->engine()->setPlayThruChannelSelection(selection);
    _updatePlayThruChannelsMenu();
}

void AAOptionsControllerInspector::addButtonUsed()
{
    if (const auto p = plugin()) {
        p->addBiquadDS();
        reloadFilterTable();
    }
}

void AAOptionsControllerInspector::removeButtonUsed()
{
    const auto p = plugin();
    if (!p || !p->engine() || !filtersTable_ || filtersTable_->selectedItems().isEmpty())
        return;
    // Drawing stops while the filter list changes. No return may be placed between this pause and
    // the matching resume, or the view would stay paused.
    if (AAFFTGLView* v = p->fftView())
        v->pauseDrawing();
    // The engine removes the filter that is inspected, not the one at a given row. A selected row
    // is required above, and selecting a row is what makes its filter the inspected one.
    p->engine()->removeInspectedBiquadDS();
    if (AAFFTGLView* v = p->fftView()) {
        // The selection is cleared before drawing resumes, so the view does not go on with an
        // index from the old list.
        v->setSelectedFilterIndex(-1);
        v->resumeDrawing();
    }
    reloadFilterTable();
}

void AAOptionsControllerInspector::autospaceButtonUsed()
{
    // The table needs no reload, because it lists names and not frequencies.
    if (const auto p = plugin())
        p->autospaceAllFilters();
}

void AAOptionsControllerInspector::resetToDefaultUsed()
{
    if (const auto p = plugin()) {
        p->prepareDefaultFilters();
        reloadFilterTable();
    }
}

// Applies a name typed into the table. A name that is blank, unchanged or contains a slash, the
// separator in OSC addresses, is refused. The closing reload writes the filter's actual name back
// into the cell, which undoes refused text.
void AAOptionsControllerInspector::filterNameEdited(int row, const QString& name)
{
    const auto p = plugin();
    const auto engine = p ? p->engine() : nullptr;
    if (!engine)
        return;
    const auto filters = engine->filters();
    if (row < 0 || row >= filters.size() || !filters[row])
        return;
    const auto& filter = filters[row];
    if (!name.contains(QLatin1Char('/')) && !name.trimmed().isEmpty() && name != filter->nodeName()) {
        if (const auto node = filter->biquadNode()) {
            // The engine supplies the final name from the typed one, so the row can end up showing
            // something other than what was typed.
            const QString unique = engine->nextUnqiueFilterNameForBasePath(name);
            node->setNodeName(unique);
            filter->setUIItemDescription(p->uiItemDescription());
        }
    }
    if (p->fftView())
        p->fftView()->markForUpdate();
    reloadFilterTable();
}
