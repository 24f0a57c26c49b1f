/*
 * Builds the panel for a capture input and keeps its widgets and the input in agreement. A user's
 * action reaches one of the handlers, which writes the value to the input; most then call refresh,
 * which reads the input's state back into the widgets, so the panel shows what the input took on.
 * Notifications about recording, audio devices and pages lead to the same update methods. These
 * block widget signals while they write, and prepareToBeDeleted detaches the observers before the
 * base class is torn down.
 */
#include "io/video-in/panels/CaptureInputController.h"

#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/panels/CaptureInputControllerSMPTEView.h"
#include "io/video-in/panels/CaptureInputSoundPopUp.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A replacement for the real device list, shared by all panels in the process. While it is empty,
// outputDevices asks the audio devices controller.
std::function<QList<CaptureInputController::OutputDevice>()>& outputDevicesSource()
{
    static std::function<QList<CaptureInputController::OutputDevice>()> source;
    return source;
}

QList<CaptureInputController::OutputDevice> outputDevices()
{
    if (const auto& source = outputDevicesSource())
        return source();
    // Stays empty when there is no default controller, and the menu then offers no device.
    QList<CaptureInputController::OutputDevice> list;
    if (const auto* c = PLBuiltInAudioDevicesController::defaultController())
        for (const auto& d : c->outputDevices())
            list.append({d->deviceName(), d->deviceUID()});
    return list;
}

// Orders pixel formats by preference, lower being better: menuFormats replaces a format of the
// same size when the newcomer ranks lower. UYVY comes last, and BGRA and RGBA stand between it and
// the rest.
int rank(uint32_t pixelFormat)
{
    if (pixelFormat == kPLPixelFormatUYVY)
        return 2;
    return pixelFormat == kPLPixelFormatBGRA || pixelFormat == kPLPixelFormatRGBA ? 1 : 0;
}

} // namespace

// The page list's delegate for the pages pop-up: its changes, and its pages' (it passes those
// on), queue one rebuild on main.
class CaptureInputPagesWatch : public PLFileDelegateProtocol {
public:
    explicit CaptureInputPagesWatch(std::function<void()> rebuild) : rebuild_(std::move(rebuild)) {}
    void fileDidLoad(PLFile*) override { changed(); }
    void fileDidChange(PLFile*) override { changed(); }
    qint64 statusForFile(PLFile*) override { return 1; }
    // Turns a burst of changes into one rebuild: the first call sets the flag and queues the work,
    // and the others return until that work has begun.
    void changed()
    {
        if (queued_.exchange(true))
            return;
        // The queued call can outlive this object, so it tests the weak reference before touching
        // any member.
        runOnMain([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired())
                return;
            // Cleared before the rebuild, so a change that arrives during it queues another one
            // and is not lost.
            queued_ = false;
            rebuild_();
        });
    }

private:
    const std::function<void()> rebuild_;
    std::atomic<bool> queued_{false};
    // Expires together with this object because no one else holds a strong reference; handing one
    // out would defeat the check in changed().
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reduces the device's formats to one per size, largest first. If 1280 x 720 comes first as UYVY
// and then as BGRA, the BGRA one takes its place, and with equal rank the earlier one stays.
// Widths are compared before heights, so 1280 x 960 comes ahead of 1280 x 720. As each size occurs
// once, refresh can find the current row by size alone.
QList<PLCaptureFormat> CaptureInputController::menuFormats(const QList<PLCaptureFormat>& formats)
{
    QList<PLCaptureFormat> kept;
    for (const auto& f : formats) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const PLCaptureFormat& k) { return k.width == f.width && k.height == f.height; });
        if (same == kept.end())
            kept.append(f);
        else if (rank(same->pixelFormat) > rank(f.pixelFormat))
            *same = f;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const PLCaptureFormat& a, const PLCaptureFormat& b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    return kept;
}

void CaptureInputController::setOutputDevicesSource(std::function<QList<OutputDevice>()> source)
{
    outputDevicesSource() = std::move(source);
}

// Creates the widgets, then connects them, and fills the menus last. The input may be null, in
// which case the format menu stays empty.
CaptureInputController::CaptureInputController(const std::shared_ptr<CaptureInput>& input) : LiveInputControllerOf(input, QStringLiteral("Unknown Capture Input"))
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("captureInputController"));
    auto* rows = new QVBoxLayout(view);
    rows->setContentsMargins(6, 4, 6, 4);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    auto* resolution = new QLabel(QStringLiteral("Resolution:"), view);
    resolution->setObjectName(QStringLiteral("captureInputFormatLabel"));
    row->addWidget(resolution);
    formatPUB_ = new QComboBox(view);
    formatPUB_->setObjectName(QStringLiteral("captureInputFormatPUB"));
    row->addWidget(formatPUB_, 1);
    smoothFPSToggle_ = new QCheckBox(QStringLiteral("Smooth FPS"), view);
    smoothFPSToggle_->setObjectName(QStringLiteral("captureInputSmoothFPSToggle"));
    row->addWidget(smoothFPSToggle_);

    auto* sound = new QHBoxLayout;
    rows->addLayout(sound);
    sound->addWidget(new QLabel(QStringLiteral("Sound:"), view));
    audioSourcesPopUpButton_ = new CaptureInputSoundPopUp(view);
    audioSourcesPopUpButton_->setObjectName(QStringLiteral("captureInputAudioSourcesPopUpButton"));
    audioSourcesPopUpButton_->view()->setObjectName(QStringLiteral("captureInputAudioSourcesMenu"));
    // Held weakly, so the sound pop-up does not keep the input alive and gets null once it is
    // gone.
    const std::weak_ptr<CaptureInput> weakInput = input;
    audioSourcesPopUpButton_->setInputSource([weakInput] { return weakInput.lock(); });
    sound->addWidget(audioSourcesPopUpButton_, 1);
    auto* thru = new QHBoxLayout;
    rows->addLayout(thru);
    thru->addWidget(new QLabel(QStringLiteral("Play-Thru:"), view));
    audioOutputsPopUpButton_ = new QComboBox(view);
    audioOutputsPopUpButton_->setObjectName(QStringLiteral("captureInputAudioOutputsPopUpButton"));
    audioOutputsPopUpButton_->view()->setObjectName(QStringLiteral("captureInputAudioOutputsMenu"));
    thru->addWidget(audioOutputsPopUpButton_, 1);
    audioOutputVolumeSlider_ = new QSlider(Qt::Horizontal, view);
    audioOutputVolumeSlider_->setObjectName(QStringLiteral("captureInputAudioOutputVolumeSlider"));
    // Whole percent; volumeSliderUsed divides by 100. Set before the slider is connected, so
    // building the panel sends no volume to the input.
    audioOutputVolumeSlider_->setRange(0, 100);
    thru->addWidget(audioOutputVolumeSlider_, 1);
    audioOutputMuteButton_ = new QCheckBox(QStringLiteral("Mute"), view);
    audioOutputMuteButton_->setObjectName(QStringLiteral("captureInputAudioOutputMuteButton"));
    thru->addWidget(audioOutputMuteButton_);

    auto* rec = new QHBoxLayout;
    rows->addLayout(rec);
    recordButton_ = new QPushButton(QStringLiteral("Record"), view);
    recordButton_->setObjectName(QStringLiteral("captureInputRecordButton"));
    recordButton_->setCheckable(true);
    rec->addWidget(recordButton_);
    stillImageButton_ = new QPushButton(QStringLiteral("Still"), view);
    stillImageButton_->setObjectName(QStringLiteral("captureInputStillImageButton"));
    rec->addWidget(stillImageButton_);
    smpteView_ = new CaptureInputControllerSMPTEView(view);
    smpteView_->setObjectName(QStringLiteral("captureInputSMPTEView"));
    rec->addWidget(smpteView_);
    auto* pagesLabel = new QLabel(QStringLiteral("Page:"), view);
    pagesLabel->setObjectName(QStringLiteral("captureInputPagesLabel"));
    rec->addWidget(pagesLabel);
    pagesPopUpButton_ = new QComboBox(view);
    pagesPopUpButton_->setObjectName(QStringLiteral("captureInputPagesPopUpButton"));
    pagesPopUpButton_->view()->setObjectName(QStringLiteral("captureInputPagesMenu"));
    rec->addWidget(pagesPopUpButton_, 1);
    view->adjustSize();
    setContentView(view);
    // Each connection has its widget as context and so ends with it. The signals activated and
    // clicked come from the user alone, whereas the slider's valueChanged also fires when code
    // sets the value, which is why refresh has to block it.
    QObject::connect(formatPUB_, &QComboBox::activated, formatPUB_, [this](int i) { formatPUBUsed(i); });
    QObject::connect(smoothFPSToggle_, &QCheckBox::clicked, smoothFPSToggle_, [this] { smoothFPSToggleUsed(); });
    QObject::connect(audioOutputsPopUpButton_, &QComboBox::activated, audioOutputsPopUpButton_, [this](int i) { audioOutputMenuUsed(i); });
    QObject::connect(audioOutputVolumeSlider_, &QSlider::valueChanged, audioOutputVolumeSlider_, [this] { volumeSliderUsed(); });
    QObject::connect(audioOutputMuteButton_, &QCheckBox::clicked, audioOutputMuteButton_, [this] { volumeSliderUsed(); });
    QObject::connect(recordButton_, &QPushButton::clicked, recordButton_, [this] { recordButtonUsed(); });
    QObject::connect(stillImageButton_, &QPushButton::clicked, stillImageButton_, [this] { grabStillButtonUsed(); });
    QObject::connect(pagesPopUpButton_, &QComboBox::activated, pagesPopUpButton_, [this](int i) { pagesMenuUsed(i); });
    // The callbacks below may still be called after the view is gone. A QPointer turns null when
    // its widget is destroyed, so each callback checks one before it updates anything.
    QPointer<QComboBox> pagesGuard = pagesPopUpButton_.data();
    pagesWatch_ = std::make_shared<CaptureInputPagesWatch>([this, pagesGuard] {
        if (pagesGuard)
            updatePagesMenu();
    });
    // Registered before the first fill, so no page change falls between the two.
    if (const auto pages = PLPageController::defaultController())
        pages->addDelegate(pagesWatch_, false);
    updatePagesMenu();
    QPointer<QPushButton> recordGuard = recordButton_.data();
    // Bound to this input, so a recording started on another input does not refresh this panel.
    recordingToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(CaptureInputRecordingChangedNotification, input.get(),
                                                                                 [this, recordGuard](const PLNotification&) {
                                                                                     if (recordGuard)
                                                                                         refresh();
                                                                                 });
    counterToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(CaptureInputRecordingCounterNotification, input.get(),
                                                                               [this, recordGuard](const PLNotification&) {
                                                                                   if (recordGuard)
                                                                                       updateSMPTECounter();
                                                                               });
    QPointer<QComboBox> guard = audioOutputsPopUpButton_.data();
    // No sender is given, because a change of audio devices concerns each panel whatever its
    // input.
    devicesToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [this, guard](const PLNotification&) {
        if (guard)
            updateAudioOutputsMenu();
    });
    updateAudioOutputsMenu();
    if (input)
        rebuildFormatsMenu(menuFormats(input->device().formats));
}

// The row numbers of the menu are the indexes of formats_, and formatPUBUsed depends on that, so
// the two are replaced together here.
void CaptureInputController::rebuildFormatsMenu(const QList<PLCaptureFormat>& formats)
{
    formats_ = formats;
    const QSignalBlocker quiet(formatPUB_);
    formatPUB_->clear();
    for (const auto& f : formats_)
        formatPUB_->addItem(QStringLiteral("%1 x %2").arg(f.width).arg(f.height));
}

// Copies the input's state into the widgets and does nothing without an input. The signal blockers
// keep these writes from looking like changes made by the user.
void CaptureInputController::refresh()
{
    const auto in = refreshTitle();
    if (!in || !formatPUB_)
        return;
    // A device plugged in again may offer other formats than the list was made from.
    if (auto formats = menuFormats(in->device().formats); formats != formats_)
        rebuildFormatsMenu(formats);
    // Matched by size alone, since the menu keeps one pixel format per size and the input may be
    // using another. A size that is not in the menu gives -1, which shows no selection.
    const auto current = in->videoDeviceFormat();
    const auto at = std::find_if(formats_.begin(), formats_.end(), [&](const PLCaptureFormat& f) { return f.width == current.width && f.height == current.height; });
    const QSignalBlocker quiet(formatPUB_);
    formatPUB_->setCurrentIndex(at == formats_.end() ? -1 : int(at - formats_.begin()));
    smoothFPSToggle_->setChecked(in->smoothFPS());
    updateAudioOutputsMenu();
    // Without this, setValue would run volumeSliderUsed, which would write the rounded volume back
    // (0.333 would become 0.33) along with a mute box that has not been updated yet.
    const QSignalBlocker quietSlider(audioOutputVolumeSlider_);
    // Rounded, not cut off: 0.29 * 100 comes out just below 29 in floating point and would
    // otherwise show as 28.
    audioOutputVolumeSlider_->setValue(int(std::lround(in->playThruVolume() * 100)));
    audioOutputMuteButton_->setChecked(in->playThruMuted());
    audioSourcesPopUpButton_->refresh();
    // The sound is not changed under a recording.
    const bool recording = in->isRecording();
    audioSourcesPopUpButton_->setEnabled(!recording);
    audioOutputsPopUpButton_->setEnabled(!recording);
    const QSignalBlocker quietRecord(recordButton_);
    recordButton_->setChecked(recording);
    updateSMPTECounter();
}

// Starts or stops recording to match the button. The refresh at the end sets the button from
// isRecording, so it pops back up if the recording did not start.
void CaptureInputController::recordButtonUsed()
{
    const auto in = videoInput();
    if (loadingSnap_ || deleted() || !in || !recordButton_)
        return;
    // The click has already toggled the button, so this is the state the user asks for.
    const bool on = recordButton_->isChecked();
    // An input that isn't running can't record, so the button returns to the state it had before
    // the click.
    if (!in->isRunning()) {
        const QSignalBlocker quiet(recordButton_);
        recordButton_->setChecked(!on);
        return;
    }
    if (on)
        in->startRecording();
    else
        in->stopRecording();
    refresh();
}

void CaptureInputController::grabStillButtonUsed()
{
    const auto in = videoInput();
    if (loadingSnap_ || deleted() || !in)
        return;
    // A click while the input isn't running is dropped without a message.
    if (in->isRunning())
        in->captureStillImage();
}

// Runs on each counter notification and at the end of refresh. Without an input the counter shows
// zero seconds.
void CaptureInputController::updateSMPTECounter()
{
    const auto in = videoInput();
    if (deleted() || !smpteView_)
        return;
    smpteView_->setCounter(CaptureInputControllerSMPTEView::counterForSeconds(in ? in->recordingSeconds() : 0));
}

// Rebuilds the menu from the page list and selects the input's destination page. If that page is
// not in the list, or none was chosen, the first row is shown, but the input's own path is left as
// it is.
void CaptureInputController::updatePagesMenu()
{
    const auto in = videoInput();
    const auto pages = PLPageController::defaultController();
    if (deleted() || !pagesPopUpButton_ || !pages)
        return;
    const QString chosen = in ? in->destinationPagePath() : QString();
    const QSignalBlocker quiet(pagesPopUpButton_);
    pagesPopUpButton_->clear();
    int selected = 0;
    for (const auto& page : pages->pages()) {
        if (!page || page->deleted())
            continue;
        if (!chosen.isEmpty() && page->filePath() == chosen)
            selected = pagesPopUpButton_->count();
        // The path travels as item data because two pages may have the same file name;
        // pagesMenuUsed reads the path back from there.
        pagesPopUpButton_->addItem(page->fileName(), page->filePath());
    }
    // With no pages at all, -1 leaves the menu without a selection.
    pagesPopUpButton_->setCurrentIndex(pagesPopUpButton_->count() ? selected : -1);
}

// Stores the path of the chosen row in the input. The index is checked against the current count,
// as the menu can be rebuilt whenever the pages change.
void CaptureInputController::pagesMenuUsed(int index)
{
    const auto in = videoInput();
    if (deleted() || !in || !pagesPopUpButton_ || index < 0 || index >= pagesPopUpButton_->count())
        return;
    in->setDestinationPagePath(pagesPopUpButton_->itemData(index).toString());
}

CaptureInputController::~CaptureInputController()
{
    // Called here because the base class's destructor can no longer reach this class's override.
    prepareToBeDeleted();
}

// Detaches from the notification center and the page list first and calls the base class last. A
// second call returns at once.
void CaptureInputController::prepareToBeDeleted()
{
    if (deleted())
        return;
    // A token of 0 means there is no observer; the exchange clears it in the same step, so it
    // can't be removed twice.
    if (devicesToken_)
        NotificationCenter::defaultCenter().removeObserver(std::exchange(devicesToken_, 0));
    for (uint64_t* token : {&recordingToken_, &counterToken_})
        if (*token)
            NotificationCenter::defaultCenter().removeObserver(std::exchange(*token, 0));
    if (pagesWatch_) {
        if (const auto pages = PLPageController::defaultController())
            pages->removeDelegate(pagesWatch_.get(), false);
        // Once the last reference to the watch goes, a rebuild still queued on the main thread
        // finds it expired and does nothing.
        pagesWatch_.reset();
    }
    LiveInputController::prepareToBeDeleted();
}

// Fills the menu with "No Play-Thru" in row 0, which carries no data, followed by one row per
// device with its UID. A null UID stands for no output; an empty one that is not null is still
// looked up as a device.
void CaptureInputController::updateAudioOutputsMenu()
{
    const auto in = videoInput();
    if (deleted() || !audioOutputsPopUpButton_)
        return;
    const QString current = in ? in->audioOutputUID() : QString();
    const QSignalBlocker quiet(audioOutputsPopUpButton_);
    auto* pub = audioOutputsPopUpButton_.data();
    pub->clear();
    pub->addItem(QStringLiteral("No Play-Thru"));
    int selected = 0;
    for (const auto& d : outputDevices()) {
        pub->addItem(d.name, d.uid);
        if (!current.isNull() && d.uid == current)
            selected = pub->count() - 1;
    }
    // Row 0 is never a device, so 0 here means the chosen output was not found. It gets a row of
    // its own at the end and stays selected: with two devices connected, that is row 3. The choice
    // survives unplugging this way.
    if (!current.isNull() && selected == 0) {
        const QString name = in->audioOutputName();
        pub->addItem((name.isEmpty() ? current : name) + QStringLiteral(" (not connected)"), current);
        pub->setItemData(pub->count() - 1, QStringLiteral("This output isn't connected right now."), Qt::ToolTipRole);
        selected = pub->count() - 1;
    }
    pub->setCurrentIndex(selected);
}

void CaptureInputController::audioOutputMenuUsed(int index)
{
    const auto in = videoInput();
    if (deleted() || !in || !audioOutputsPopUpButton_ || index < 0 || index >= audioOutputsPopUpButton_->count())
        return;
    const QVariant uid = audioOutputsPopUpButton_->itemData(index);
    // Device rows hold a string, while "No Play-Thru" holds no value and takes the other branch.
    if (uid.typeId() == QMetaType::QString) {
        // A device that is away keeps the name it was chosen by.
        if (uid.toString() != in->audioOutputUID())
            in->setAudioOutputName(audioOutputsPopUpButton_->itemText(index));
        in->setAudioOutputUID(uid.toString());
    } else {
        // Null strings, which updateAudioOutputsMenu reads as no output chosen.
        in->setAudioOutputName(QString());
        in->setAudioOutputUID(QString());
    }
    // The menu is rebuilt first, which drops the row of a missing device that is no longer chosen;
    // then the volume and mute shown are sent to the input again for the new output.
    refresh();
    volumeSliderUsed();
}

// Serves both the slider and the mute box, as the input takes the two values in one call. A slider
// at 75 is passed on as 0.75.
void CaptureInputController::volumeSliderUsed()
{
    const auto in = videoInput();
    if (deleted() || !in || !audioOutputVolumeSlider_)
        return;
    in->setPlayThruVolume(audioOutputVolumeSlider_->value() / 100.0, audioOutputMuteButton_->isChecked());
}

// The settings come from the input, not from the widgets; without an input the map is empty.
QVariantMap CaptureInputController::createSnapshot()
{
    const auto in = videoInput();
    return in && !deleted() ? in->createControllerSnapshot() : QVariantMap();
}

// Loads the settings into the input and then redraws the widgets from it. The pages menu has its
// own call because refresh leaves it out. While loadingSnap_ is set, the record and still handlers
// return at once, so loading a snapshot can't start a recording or take a picture.
void CaptureInputController::loadSnapshot(const QVariantMap& snapshot)
{
    loadingSnap_ = true;
    if (const auto in = videoInput(); in && !deleted())
        in->loadControllerSnapshot(snapshot);
    updatePagesMenu();
    refresh();
    loadingSnap_ = false;
}

// The menu row indexes formats_ directly. The refresh afterwards selects the format the input
// reports, which need not be the one just asked for.
void CaptureInputController::formatPUBUsed(int index)
{
    const auto in = videoInput();
    if (deleted() || !in || index < 0 || index >= formats_.size())
        return;
    in->setVideoDeviceFormat(formats_[index]);
    refresh();
}

// Passes the box's new state on, then sets the box again from what the input reports.
void CaptureInputController::smoothFPSToggleUsed()
{
    const auto in = videoInput();
    if (deleted() || !in)
        return;
    in->setSmoothFPS(smoothFPSToggle_->isChecked());
    refresh();
}
