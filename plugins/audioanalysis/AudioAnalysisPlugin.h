#pragma once
// The Audio Analysis plugin (kind "AudioAnalysisPlugin", base name "Audio Analysis"): one audio
// input turned by its engine (AudioAnalysisEngine) into "/<name>/Audio Level", "Peak Frequency",
// "Peak Frequency Magnitude", "FFT Delta" and one data source per band filter, plus the taps
// "<name>-Wave" and "<name>-FFT". This half is the panel: the on/off button, the gain slider, the
// local presets of the filter list, one menu with the Input, Play-Thru and Channel submenus, and
// the spectrum view, which reads the engine's hand-off through this plugin (AAFFTViewSource).
// The engine itself follows preset restores and device changes.
//
// Threads: made, named, snapshotted, acted on and torn down on main. The view's reads
// (viewFilters, viewFrame, the resets) come from the sprite draw thread and touch only the
// engine's lock-free hand-off and the filters' atomics. Engine notifications arrive on main.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "plugins/audioanalysis/AAFFTViewSource.h"
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"
#include "plugins/core/PLPlugin.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/views/LocalPresetControl.h"

#include <QToolButton>

#include <QPointer>
#include <QVariantMap>

#include <memory>

class AAOptionsController;
class LocalPresetTargetProtocol;
class PLMenuItemRep;
class PLMenuRep;
class QAction;
class QMenu;

class AudioAnalysisPlugin : public PLPlugin, public AAFFTViewSource, public AudioAnalysisEngineDelegate {
public:
    using Ptr = std::shared_ptr<AudioAnalysisPlugin>;
    static constexpr const char* kClassName = "AudioAnalysisPlugin";

    // A new plugin, named through the plugin list, analysing the system input. Main thread.
    static Ptr create();
    ~AudioAnalysisPlugin() override;
    // Registers the kind's factory, the inspector and the colour editor; harmless to repeat.
    static void classSetUp();

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }
    const std::shared_ptr<AudioAnalysisEngine>& engine() const { return engine_; }

    // ---- controls
    PLButton* onOffButton() const { return onOffButton_.data(); }
    PLSliderControl* gainSlider() const { return gainSlider_.data(); }
    AAFFTGLView* fftView() const { return fftView_.data(); }
    LocalPresetControl* localPresetControl() const { return localPresetControl_.data(); }
    QAction* inputsSubMenu() const { return inputsSubMenu_; }
    QAction* playThruSubMenu() const { return playThruSubMenu_; }
    QAction* channelSelectionMenu() const { return channelSelectionMenu_; }
    std::shared_ptr<AAOptionsController> optionsController() const { return optionsController_; }

    // ---- actions
    void onOffButtonUsed();
    void gainSliderUsed();
    void inputsMenuUsed(const std::shared_ptr<PLMenuItemRep>& item);
    void outputsMenuUsed(const QString& title, const QString& uid);
    void channelMenuUsed(int tag);
    // The filter list's plus and minus (a selected filter in the view is removed).
    void addBiquadDS();
    void removeSelectedBiquadDS();
    void autospaceAllFilters();
    void prepareDefaultFilters();

    // ---- menus (main; from elsewhere they are sent there)
    void _updateInputsMenu();
    void _updatePlayThruMenu();
    void _updateChannelSelectionMenu();
    // The inspector, when it shows this plugin.
    void refreshInspectorIfInspected();

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    void setPluginName(const QString& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;

    // ---- AAFFTViewSource
    QList<Filter> viewFilters() const override;
    Frame viewFrame() const override;
    void resetDisplayValues() override;
    void resetDisplayPeak(int filterIndex) override;
    void setFilterFrequencyAndWidth(int filterIndex, double frequency, double width) override;
    void viewSelectedFilter(int filterIndex) override;

    // ---- AudioAnalysisEngineDelegate
    void analysisFiltersChanged() override;
    void analysisDevicesChanged() override;

protected:
    AudioAnalysisPlugin();

private:
    void _finishCreation();
    QMenu* _inputsMenuFromMenuRep(const PLMenuRep& rep, const QString& currentUID);
    void _setSubmenu(QAction* item, QMenu* menu);
    // Off main, the rebuild is sent there without waiting (true); on main nothing (false).
    bool _sentToMain(void (AudioAnalysisPlugin::*rebuild)());

    std::shared_ptr<AudioAnalysisEngine> engine_;
    std::shared_ptr<AAOptionsController> optionsController_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    QPointer<PLButton> onOffButton_;
    QPointer<PLSliderControl> gainSlider_;
    QPointer<LocalPresetControl> localPresetControl_;
    QPointer<AAFFTGLView> fftView_;
    QPointer<QToolButton> menuButton_;
    QMenu* menu_ = nullptr;                   // owned by menuButton_
    QAction* inputsSubMenu_ = nullptr;        // owned by menu_
    QAction* playThruSubMenu_ = nullptr;
    QAction* channelSelectionMenu_ = nullptr;
    PLObserverToken devicesObserver_;
    PLObserverToken recentsObserver_;
};
