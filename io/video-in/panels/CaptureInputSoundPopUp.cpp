/*
 * Lists the sound choices of one capture input and writes the user's pick back to it. The input
 * holds the choice; the menu keeps only a weak reference and is rebuilt from the input after a
 * pick and whenever a notification says that devices, pairing or choice changed. Picks go to the
 * input that the last refresh showed.
 */
#include "io/video-in/panels/CaptureInputSoundPopUp.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAbstractItemView>
#include <QPointer>

namespace {
// The tag tells the kinds of item apart: 0 no sound, 1 the camera's own audio, 2 a particular
// device, whose UID is under the second role.
constexpr int kTagRole = Qt::UserRole;
constexpr int kUIDRole = Qt::UserRole + 1;
const QString kBelongs = QStringLiteral("The audio input that belongs to this camera.");
} // namespace

CaptureInputSoundPopUp::CaptureInputSoundPopUp(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("captureSoundButton"));
    view()->setObjectName(QStringLiteral("captureSoundMenu"));
    connect(this, &QComboBox::activated, this, [this](int i) { itemChosen(i); });
    auto& nc = NotificationCenter::defaultCenter();
    // The observers capture a guarded pointer, so one that runs after the widget is gone does
    // nothing.
    QPointer<CaptureInputSoundPopUp> guard = this;
    tokens_[0] = nc.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [guard](const PLNotification&) {
        if (!guard)
            return;
        // The input hears of the device change first, so that the rebuild below reads its updated
        // state.
        if (auto in = guard->shown_.lock())
            in->audioInputsChanged();
        guard->refresh();
    });
    auto rebuild = [guard](const PLNotification&) {
        if (guard)
            guard->refresh();
    };
    tokens_[1] = nc.addMainThreadObserver(CaptureInputAudioSourceChangedNotification, nullptr, rebuild);
    tokens_[2] = nc.addMainThreadObserver(VideoInputDevicesReloaded, nullptr, rebuild);
    tokens_[3] = nc.addMainThreadObserver(CameraAudioPairedNotification, nullptr, rebuild);
    refresh();
}

CaptureInputSoundPopUp::~CaptureInputSoundPopUp()
{
    for (auto t : tokens_)
        if (t)
            NotificationCenter::defaultCenter().removeObserver(t);
}

void CaptureInputSoundPopUp::setInputSource(std::function<std::shared_ptr<CaptureInput>()> source)
{
    source_ = std::move(source);
    refresh();
}

// Rebuilds the whole menu from the source's current input. Without an input it is left empty and
// disabled.
void CaptureInputSoundPopUp::refresh()
{
    const auto in = source_ ? source_() : nullptr;
    shown_ = in;
    // While this is set, itemChosen ignores any call, so a rebuild can't change the input's
    // choice.
    building_ = true;
    clear();
    setEnabled(bool(in));
    if (!in) {
        building_ = false;
        return;
    }
    addItem(QStringLiteral("No Sound"));
    setItemData(0, 0, kTagRole);
    setItemData(0, QStringLiteral("This input has no audio."), Qt::ToolTipRole);
    addItem(QStringLiteral("Camera Audio"));
    setItemData(1, 1, kTagRole);
    const QString paired = in->pairedAudioUID();
    QString tip = kBelongs + QStringLiteral(" None was found for it: choose an input below.");
    if (!paired.isNull()) {
        const auto device = PLAudioManager::defaultManager().deviceWithUID(paired);
        tip = device ? QStringLiteral("%1 Right now that is \"%2\".").arg(kBelongs, device->MirxName())
                     : kBelongs + QStringLiteral(" It isn't available right now.");
    }
    setItemData(1, tip, Qt::ToolTipRole);
    insertSeparator(count());
    const auto choice = in->audioChoice();
    bool listed = false;
    for (const auto& p : CaptureInput::pickableAudioInputs()) {
        addItem(p.deviceName());
        setItemData(count() - 1, 2, kTagRole);
        setItemData(count() - 1, p.deviceUID(), kUIDRole);
        listed = listed || p.deviceUID() == choice.deviceUID();
    }
    // A chosen device that is away still gets an item, so the menu can show the choice. Its
    // tooltip depends on whether the input has found another device to use meanwhile.
    if (choice.mode() == CaptureInputAudioChoice::Device && !choice.deviceUID().isNull() && !listed) {
        addItem((choice.deviceName().isNull() ? choice.deviceUID() : choice.deviceName()) + QStringLiteral(" (not connected)"));
        setItemData(count() - 1, 2, kTagRole);
        setItemData(count() - 1, choice.deviceUID(), kUIDRole);
        setItemData(count() - 1,
                    in->resolvedAudioInputUID().isNull()
                        ? QStringLiteral("This input isn't available right now. The camera has no audio until it is.")
                        : QStringLiteral("This input isn't connected right now. Until it is, the camera plays the connected input "
                                         "with the same name."),
                    Qt::ToolTipRole);
    }
    // A chosen device is matched by UID, other choices by tag. The separator has no tag and is
    // skipped. If nothing matches, the index stays -1 and no item is selected.
    int selected = -1;
    for (int i = 0; i < count() && selected < 0; ++i) {
        const QVariant tag = itemData(i, kTagRole);
        if (!tag.isValid())
            continue;
        if (choice.mode() == CaptureInputAudioChoice::Device && !choice.deviceUID().isNull())
            selected = itemData(i, kUIDRole).toString() == choice.deviceUID() ? i : -1;
        else if (tag.toLongLong() == choice.mode())
            selected = i;
    }
    setCurrentIndex(selected);
    building_ = false;
}

void CaptureInputSoundPopUp::itemChosen(int index)
{
    const auto in = shown_.lock();
    if (building_ || !in || index < 0)
        return;
    const QVariant tag = itemData(index, kTagRole);
    const QVariant uid = itemData(index, kUIDRole);
    const auto current = in->audioChoice();
    if (tag.toInt() == 2 && uid.typeId() == QMetaType::QString) {
        // Picking the device already chosen sets nothing.
        if (current.mode() != CaptureInputAudioChoice::Device || current.deviceUID() != uid.toString()) {
            QString name = itemText(index);
            // The suffix belongs to the menu text only. Kept in the name, it would be appended a
            // second time at the next refresh.
            name.remove(QStringLiteral(" (not connected)"));
            in->setAudioChoice(CaptureInputAudioChoice::deviceWithUID(uid.toString(), name));
        }
    } else if (tag.isValid() && tag.toInt() == 1) {
        in->setAudioChoice(CaptureInputAudioChoice::cameraAudio());
    } else if (tag.isValid() && tag.toInt() == 0) {
        in->setAudioChoice(CaptureInputAudioChoice::noSound());
    }
    // Shows what the input now holds, even if the pick changed nothing.
    refresh();
}
