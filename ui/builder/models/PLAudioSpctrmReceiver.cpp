/*
 * Keeps one running capture in step with the title selected in the pop-up. A use of the pop-up, a
 * snapshot load and setEnabled(true) all end in bang, which compares the selected title with the
 * captured device and, when they differ, goes through _stop and _start. Device notifications
 * refill the menu and leave the capture alone. Arriving audio travels the other way, from the
 * source's callback to the delegate, while the host pulls levels through audioSpectrum.
 */
#include "ui/builder/models/PLAudioSpctrmReceiver.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/builder/models/PLAudioBandLevelsSource.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

const QString PLAudioSpectrumReceiver::kNoAudioTitle = QStringLiteral("No Audio");
const QString PLAudioSpectrumReceiver::kSystemInputTitle = QStringLiteral("<System Input>");

namespace {
// A seam that nobody has set and one that answers null end the same way, in a menu holding just
// "No Audio", so the caller can rely on a non-null menu.
std::shared_ptr<PLMenuRep> audioInputsMenu()
{
    if (auto menu = ElementServiceSeams::menuRepForAudioInputs().value_or(nullptr))
        return menu;
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle(PLAudioSpectrumReceiver::kNoAudioTitle);
    return menu;
}
} // namespace

std::shared_ptr<PLAudioSpectrumReceiver> PLAudioSpectrumReceiver::create(const QRectF& frame)
{
    std::shared_ptr<PLAudioSpectrumReceiver> element(
        new PLAudioSpectrumReceiver(frame, QStringLiteral("%1 -> Audio Spectrum UI '%2'")));
    // Has to run after the shared_ptr exists, because it calls weak_from_this, which would be
    // empty inside the constructor.
    element->generalInit();
    return element;
}

QString PLAudioSpectrumReceiver::description() const
{
    return QStringLiteral("<PLAudioSpectrumReceiver %1>").arg(key());
}

void PLAudioSpectrumReceiver::generalInit()
{
    ElementBoxWithPopUp::generalInit();
    _updatePopUpButton();
    // Selected without output, so creating an element does not open the device; capture waits for
    // the first bang.
    popUpButton()->selectItemWithTitle(kSystemInputTitle, false);
    setTitle(QStringLiteral("Choose Audio Input:"));
    // The observers hold the element weakly: a strong reference in the notification center would
    // keep it alive for as long as it observes.
    std::weak_ptr<ElementBox> weak = weak_from_this();
    auto observe = [weak](const QString& name, bool renamed) {
        return PLObserverToken(NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, renamed](const PLNotification& note) {
            const auto self = std::dynamic_pointer_cast<PLAudioSpectrumReceiver>(weak.lock());
            if (!self || self->deleted())
                return;
            if (renamed)
                self->_updatePopUpButton(note.userInfo.value(QStringLiteral("oldName")).toString(),
                                         note.userInfo.value(QStringLiteral("newName")).toString());
            else
                self->_updatePopUpButton();
        }));
    };
    devicesChangedToken_ = observe(PLAudioDevicesChangedNotificationName, false);
    renamedToken_ = observe(PLAudioDeviceRenamedNotificationName, true);
    recentsChangedToken_ = observe(PLAudioInputRecentsChangedNotificationName, false);
}

PLAudioSpectrumReceiver::~PLAudioSpectrumReceiver()
{
    // The qualified call names this class's teardown explicitly, as virtual dispatch in a
    // destructor goes no further down anyway. An element already deleted has done this work.
    if (!deleted())
        PLAudioSpectrumReceiver::prepareToBeDeleted();
}

void PLAudioSpectrumReceiver::prepareToBeDeleted()
{
    // Observers go first, so that a device change during the teardown does not refill the menu.
    devicesChangedToken_.reset();
    renamedToken_.reset();
    recentsChangedToken_.reset();
    _stop();
    ElementBoxWithPopUp::prepareToBeDeleted();
}

void PLAudioSpectrumReceiver::_updatePopUpButton(const QString& renamedFrom, const QString& renamedTo)
{
    if (deleted())
        return;
    const auto popUp = popUpButton();
    // Read before the refill, which may change the selection.
    QString shown = popUp->titleOfSelectedItem();
    // The new menu lists a renamed device under its new name. If "Mic" was shown and became "Desk
    // Mic", looking for "Mic" would find nothing, so the title to restore is switched first.
    if (!renamedFrom.isEmpty() && shown == renamedFrom && !renamedTo.isEmpty())
        shown = renamedTo;
    const auto menu = audioInputsMenu();
    ElementServiceSeams::addAudioInputSearchItem(menu, popUp);
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // Silent again: a refill is not a choice and must not restart the capture.
    if (!shown.isEmpty() && popUp->titleOfSelectedItem() != shown)
        popUp->selectItemWithTitle(shown, false);
}

// Hands out a copy taken under the lock. The caller can then use the source without holding lock_,
// and the copy keeps it alive if another thread stops the capture meanwhile.
std::shared_ptr<PLAudioBandLevelsSource> PLAudioSpectrumReceiver::source() const
{
    std::lock_guard g(lock_);
    return source_;
}

QString PLAudioSpectrumReceiver::capturedDeviceName() const
{
    const auto s = source();
    return s ? s->deviceName() : QString();
}

void PLAudioSpectrumReceiver::setEnabled(bool enabled)
{
    if (deleted())
        return;
    // Stored before bang, since _start reads the flag and would refuse to start with the old
    // value.
    enabled_.store(enabled);
    if (enabled)
        bang();
    else
        _stop();
}

void PLAudioSpectrumReceiver::bang()
{
    if (deleted())
        return;
    const QString title = popUpButton()->titleOfSelectedItem();
    if (title.isEmpty()) {
        _stop();
        return;
    }
    const auto s = source();
    // Already capturing this device: leaving it alone avoids a gap in the audio. With "No Audio"
    // selected the names differ, so the capture is stopped and _start returns without a new one.
    if (s && s->deviceName() == title)
        return;
    _stop();
    _start();
}

void PLAudioSpectrumReceiver::_start()
{
    const QString title = popUpButton()->titleOfSelectedItem();
    if (!enabled_.load() || title.isEmpty() || title == kNoAudioTitle)
        return;
    // The element owns the source and the source may keep this callback, so a strong reference
    // here would form a cycle.
    std::weak_ptr<ElementBox> weak = weak_from_this();
    auto started = ElementServiceSeams::startAudioBandLevelsSource(title, [weak] {
                       const auto self = std::dynamic_pointer_cast<PLAudioSpectrumReceiver>(weak.lock());
                       if (!self || self->deleted())
                           return;
                       if (const auto d = self->delegateAs<PLAudioSpectrumReceiverDelegate>())
                           d->audioSpectrumUpdated(self.get());
                   }).value_or(nullptr);
    if (!started)
        return;
    std::shared_ptr<PLAudioBandLevelsSource> replaced;
    {
        std::lock_guard g(lock_);
        // Another thread may have started a capture since _stop ran. The exchange keeps the newest
        // and hands back the other, which is stopped once the lock is released.
        replaced = std::exchange(source_, started);
    }
    if (replaced)
        replaced->stop();
}

void PLAudioSpectrumReceiver::_stop()
{
    std::shared_ptr<PLAudioBandLevelsSource> s;
    {
        std::lock_guard g(lock_);
        // Moved out under the lock, so of two threads stopping at once just one gets the source
        // and calls stop on it.
        s = std::move(source_);
        source_.reset();
    }
    if (s)
        s->stop();
}

std::optional<QList<float>> PLAudioSpectrumReceiver::audioSpectrum()
{
    const auto s = source();
    return s ? s->audioSpectrum() : std::nullopt;
}

double PLAudioSpectrumReceiver::peakValue() const
{
    const auto s = source();
    return s ? double(s->peakValue()) : 0.0;
}

void PLAudioSpectrumReceiver::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
    if (deleted())
        return;
    const auto popUp = popUpButton();
    const auto item = popUp->selectedItem();
    const bool nonChoice = item && ElementServiceSeams::handleAudioInputMenuNonChoice(item).value_or(false);
    // Entries such as the search field are no choice of a device, nor is a disabled item; those
    // fall through to the code that puts the title back.
    if (!item || (!nonChoice && item->enabled())) {
        const QString before = capturedDeviceName();
        bang();
        const QString now = capturedDeviceName();
        // Noted just when the capture moved to another device. Choosing "Mic" while "Mic" is
        // captured gives equal names, and "No Audio" gives a null one, so neither is noted.
        if (!now.isNull() && now != before)
            ElementServiceSeams::noteAudioInputChosen(now);
        return;
    }
    const QString captured = capturedDeviceName();
    // Shows what is really captured, without output, or this would lead back into another bang.
    popUp->selectItemWithTitle(captured.isNull() ? kNoAudioTitle : captured, false);
}

void PLAudioSpectrumReceiver::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    if (deleted())
        return;
    storeDelegateIfAnswers<PLAudioSpectrumReceiverDelegate>(delegate);
}

QVariantMap PLAudioSpectrumReceiver::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    _addPopUpSnapshot(snap);
    return snap;
}

void PLAudioSpectrumReceiver::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    // Loaded without output, so a restored device does not pass through popUpButtonUsed and count
    // as a recent choice. The bang below then starts it.
    if (const auto pub = _popUpSnapshot(snapshot))
        popUpButton()->loadSnapshot(*pub, false);
    bang();
}
