/*
 * Turns a button press into recognised text: the tap's frame is copied, read back and recognised
 * on a serial queue, sent out through an OSC node and then shown in the panel. Callbacks and
 * queued work hold the plugin weakly and check deleted() before touching it, because teardown may
 * come at any point of a scan. One mutex guards the language, the node holders and the running
 * request, which both threads use. Teardown depends on its order: mark the plugin deleted, cancel
 * the running request, then wait for the queue.
 */
#include "analysis/plugins/OCR.h"

#include "analysis/models/PLFrameReadBack.h"
#include "control/routing/PLTapReceive.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/vision/PLBarcodeRequest.h"
#include "platform/vision/PLTextRecognitionRequest.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/kinds/StickyPlugin.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/editor/PLNSTextView.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QGridLayout>
#include <QLocale>
#include <QWidget>

#include <chrono>
#include <future>

namespace {

// These keys are stored in snapshots; renaming one would make loadSnapshot pass over the entries
// saved under the old key.
const QString kTap = QStringLiteral("tap");
const QString kScanText = QStringLiteral("scanText");
const QString kScanQR = QStringLiteral("scanQR");
const QString kLang = QStringLiteral("lang");

// How long a deletion waits for the queue's cancelled work.
constexpr int kQueueWaitSeconds = 10;

// Guards gDataPath, which the constructor copies into dataPath_; a later change does not reach
// plugins that already exist.
std::mutex gDataPathLock;
QString gDataPath;

// A missing key or a value of another type gives an empty map, so a malformed snapshot or colour
// entry reads as one with nothing in it.
QVariantMap mapAt(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

PLButton* makeButton(const QString& title, const char* name, QWidget* parent)
{
    auto* b = new PLButton(parent);
    b->setTitle(title);
    b->setTitle2(title);
    b->setObjectName(QLatin1String(name));
    b->setTriggerOnMain(true);
    b->setMinimumSize(80, 24);
    return b;
}

} // namespace

void OCR::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("OCR"), [] { return std::static_pointer_cast<PLPlugin>(OCR::create()); });
}

void OCR::setTextDataPath(const QString& path)
{
    std::lock_guard g(gDataPathLock);
    gDataPath = path;
}

// Creation takes two steps because shared_from_this() has no owner to refer to inside the
// constructor, and _finishCreation needs it for the weak pointers in its callbacks.
OCR::Ptr OCR::create()
{
    Ptr plugin(new OCR);
    plugin->_finishCreation();
    return plugin;
}

OCR::OCR()
{
    {
        std::lock_guard g(gDataPathLock);
        dataPath_ = gDataPath.isEmpty() ? PLTextRecognitionRequest::defaultDataPath() : gDataPath;
    }
    recognitionQueue_ = std::make_unique<SerialQueue>(QStringLiteral("OCR"));
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("OCR"));
    // Calls the base's version on purpose: the override would also create the OSC nodes, which is
    // left to _finishCreation.
    PLPlugin::setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(260, 160));

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("OCR"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    tapPUB_ = new PLPopUpButton(view);
    tapPUB_->setObjectName(QStringLiteral("tapPUB"));
    tapPUB_->setMinimumHeight(22);
    grid->addWidget(tapPUB_, 0, 0, 1, 2);
    languagePUB_ = new PLPopUpButton(view);
    languagePUB_->setObjectName(QStringLiteral("languagePUB"));
    languagePUB_->setMinimumHeight(22);
    languagePUB_->setPreventClickInspect(true);
    grid->addWidget(languagePUB_, 1, 0, 1, 2);
    scanTextButton_ = makeButton(QStringLiteral("Scan Text"), "scanTextButton", view);
    scanQRButton_ = makeButton(QStringLiteral("Scan QR"), "scanQRButton", view);
    grid->addWidget(scanTextButton_, 2, 0);
    grid->addWidget(scanQRButton_, 2, 1);
    statusLabel_ = new PLNSTextLabel(view);
    statusLabel_->setObjectName(QStringLiteral("statusText"));
    grid->addWidget(statusLabel_, 3, 0, 1, 2);
    textView_ = new PLNSTextView(view);
    textView_->setObjectName(QStringLiteral("textView"));
    textView_->setReadOnly(true);
    grid->addWidget(textView_, 4, 0, 1, 2);
    // The text view's row takes the spare height; the controls above it keep theirs.
    grid->setRowStretch(4, 1);
    setContentView(view);
}

// Teardown runs here if the owner did not ask for it. No shared owner is left by now, so
// weak.lock() in work still queued gives null.
OCR::~OCR()
{
    if (!deleted())
        prepareToBeDeleted();
    recognitionQueue_.reset();   // lets the presses in work finish; they find the plugin gone
}

// The widgets' actions outlive this call and belong to the plugin's own controls, so a strong
// pointer in them would keep the plugin alive for good. The deleted() test is needed besides the
// lock: between teardown and the last release the lock still succeeds.
void OCR::_finishCreation()
{
    const std::weak_ptr<OCR> weak = std::static_pointer_cast<OCR>(shared_from_this());
    QString error;
    detectLanguageIdentifiers_ = PLTextRecognitionRequest::supportedRecognitionLanguages(dataPath_, &error);
    if (detectLanguageIdentifiers_.isEmpty()) {
        // The language list is what the recogniser reports: none is no failure of the plugin,
        // but the performer must see why text scans give nothing.
        noLanguages_ = QStringLiteral("No text-recognition languages installed (no tessdata in %1)").arg(dataPath_);
        PLLog("OCR: %s", qPrintable(error));
    }
    // Filled before the action is set, so selecting the first language cannot call pubUsed; the
    // fill stores the identifier itself.
    _fillLanguagePopUp();
    languagePUB_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->pubUsed();
    });
    for (auto [button, which] : {std::pair{scanTextButton_.data(), Scan::Text}, {scanQRButton_.data(), Scan::QR}})
        button->setAction([weak, which](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->buttonUsed(which);
        });
    if (statusLabel_)
        statusLabel_->setStringValue(noLanguages_);

    rTap_ = PLTapReceive::create(QString());
    rTap_->setPopUpButton(tapPUB_->myObject());
    // The constructor set the name without making nodes, so they are made here.
    createDataSources();
    // Updates the colours when the sticky theme is redrawn. The token ends the observation when
    // teardown resets it.
    redrawToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("PLRedrawStickyNotification"), nullptr, [weak](const PLNotification&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->updateTheme();
        }));
    updateTheme();
    pushUIItemDescriptionToItems(uiItemDescription());
}

void OCR::_fillLanguagePopUp()
{
    languagePUB_->removeAllItems();
    // The title is for reading, while the identifier travels as the item's represented object,
    // which pubUsed takes back out.
    for (const QString& id : detectLanguageIdentifiers_)
        languagePUB_->addItemWithTitle(PLTextRecognitionRequest::nativeNameOfLanguage(id), id);
    // An empty identifier means the locale has no known language, and counts as not found.
    const auto indexOf = [this](const QString& id) -> qint64 {
        const qint64 i = detectLanguageIdentifiers_.indexOf(id);
        return id.isEmpty() ? -1 : i;
    };
    // Tries the system's language, then English. If neither is installed nothing is selected,
    // langIdentifier_ stays empty, and scans use the languages in the order reported.
    qint64 index = indexOf(PLTextRecognitionRequest::languageForLocale(QLocale::system().name()));
    if (index < 0)
        index = indexOf(PLTextRecognitionRequest::languageForLocale(QStringLiteral("en-US")));
    if (index >= 0) {
        languagePUB_->selectItemAtIndex(index, false);
        setLangIdentifier(detectLanguageIdentifiers_.at(index));
    }
}

// Takes over just those theme entries that have the right type; a missing or invalid one leaves
// the view's present colour or font as it is. Runs at creation, on a theme redraw and after a
// shown result.
void OCR::updateTheme()
{
    if (!textView_)
        return;
    const QVariantMap attribs = mapAt(StickyPlugin::_stickyColorDict(), QStringLiteral("textAttribs"));
    QPalette palette = textView_->palette();
    const QVariant bg = attribs.value(QStringLiteral("BGColor"));
    if (bg.typeId() == QMetaType::QColor && bg.value<QColor>().isValid())
        palette.setColor(QPalette::Base, bg.value<QColor>());
    const QVariant text = attribs.value(QStringLiteral("NSColor"));
    if (text.typeId() == QMetaType::QColor && text.value<QColor>().isValid())
        palette.setColor(QPalette::Text, text.value<QColor>());
    const QVariant font = attribs.value(QStringLiteral("NSFont"));
    if (font.typeId() == QMetaType::QFont)
        textView_->document()->setDefaultFont(font.value<QFont>());
    // palette is a copy, so the changes above take effect only here.
    textView_->setPalette(palette);
}

// ---------------------------------------------------------------- names and nodes

void OCR::setPluginName(const QString& name)
{
    if (deleted())
        return;
    // Three cases follow: a first name creates the nodes, an empty one removes them, and a rename
    // moves them.
    const QString old = pluginName();
    if (old.isEmpty()) {
        PLPlugin::setPluginName(name);
        createDataSources();
        return;
    }
    if (name.isEmpty()) {
        removeDataSources(old);
        return;
    }
    // Moving the addresses keeps the listeners attached to the nodes. The call after it finds the
    // moved nodes under the new name and refreshes the holders.
    setPluginNameMovingAddresses(name);
    createDataSources();
}

// May be called repeatedly: nodes are looked up by address and created where absent, so a second
// call finds the same ones. A plugin named "OCR" gets "/OCR/Text" and "/OCR/QR".
void OCR::createDataSources()
{
    if (deleted())
        return;
    const QString name = pluginName();
    if (name.isEmpty())
        return;
    const auto space = OSCAddressSpace::mainAddressSpace();
    if (const auto folder = space->findNodeForAddress(QStringLiteral("/%1").arg(name), true))
        folder->setNodeType(OSCNodeDirectory);
    const auto make = [&](const QString& leaf) {
        const auto node = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf), true);
        if (node)
            node->setNodeType(OSCNodeTypeFloat);
        return node;
    };
    const auto text = make(QStringLiteral("Text"));
    const auto qr = make(QStringLiteral("QR"));
    // Taken after the address space calls, so that lock_ is not held while other code runs.
    std::lock_guard g(lock_);
    textDS_ = text;
    qrDS_ = qr;
}

void OCR::removeDataSources(const QString& name)
{
    // Clearing the folder's address takes the two nodes below it away as well.
    if (!name.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(name));
    std::lock_guard g(lock_);
    textDS_.reset();
    qrDS_.reset();
}

// The holder is weak, so this gives null once the node has been removed; callers must check.
std::shared_ptr<OSCNode> OCR::textDSHolder() const
{
    std::lock_guard g(lock_);
    return textDS_.lock();
}

std::shared_ptr<OSCNode> OCR::qrDSHolder() const
{
    std::lock_guard g(lock_);
    return qrDS_.lock();
}

QString OCR::langIdentifier() const
{
    std::lock_guard g(lock_);
    return langIdentifier_;
}

void OCR::setLangIdentifier(const QString& language)
{
    std::lock_guard g(lock_);
    langIdentifier_ = language;
}

void OCR::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (tapPUB_)
        tapPUB_->setUIItemDescription(QStringLiteral("%1 -> Tap").arg(description));
    if (scanTextButton_)
        scanTextButton_->setUIItemDescription(QStringLiteral("%1 -> Scan Text").arg(description));
    if (scanQRButton_)
        scanQRButton_->setUIItemDescription(QStringLiteral("%1 -> Scan QR").arg(description));
}

// ---------------------------------------------------------------- scans

void OCR::pubUsed()
{
    if (deleted() || !languagePUB_)
        return;
    // Without a selection the previous language stays in force.
    if (const auto item = languagePUB_->selectedItem())
        setLangIdentifier(item->representedObject().toString());
}

void OCR::buttonUsed(Scan which)
{
    if (deleted() || !rTap_)
        return;
    // The copy fixes the picture at the moment of the press, however long the scan then waits in
    // the queue.
    const auto frame = rTap_->allocAndSafelyGetBufferCopy();
    if (!frame)
        return;
    // Dropped, not queued: a performer pressing again during a slow scan wants the newest frame,
    // and a queue of stale ones would only delay it.
    if (inFlight_->fetch_add(1) >= maxPassesInFlight) {
        // fetch_add returns the count before the increment: the first two presses see 0 and 1 and
        // go on, a third sees 2 and must take its own increment back.
        inFlight_->fetch_sub(1);
        PLLog("OCR: %s: a scan is dropped, %d are in work", qPrintable(pluginName()), maxPassesInFlight);
        return;
    }
    const std::weak_ptr<OCR> weak = std::static_pointer_cast<OCR>(shared_from_this());
    // The work shares ownership of the counter, so it can count itself out even when the plugin
    // has gone. Its lock on the plugin is then held for the whole pass, which keeps dataPath_ and
    // the rest alive during a long read.
    recognitionQueue_->async([weak, which, frame, inFlight = inFlight_] {
        auto p = weak.lock();
        const QString result = p && !p->deleted() ? p->performButtonAction(which, frame) : QString();
        // Free before the result is heard or shown: a press that answers it is taken.
        inFlight->fetch_sub(1);
        if (p && !result.isEmpty())
            p->publishResult(which, result);
        // Should this be the last hold, the plugin and its widgets go on main, not here.
        if (p)
            runOnMain([held = std::move(p)] {});
    });
}

// Runs the chain of read-back, request and joining of strings. A failure, a cancellation or a
// deletion gives an empty string, which the caller does not publish.
QString OCR::performButtonAction(Scan which, const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (deleted())
        return {};
    QString error;
    const QImage image = PLFrameReadBack::read(frame, &error);
    if (image.isNull()) {
        PLLog("ERR: (%s) at %s", qPrintable(error), "OCR::performButtonAction");
        return {};
    }
    // Held by the base type so that running_ can refer to either kind of request and a deletion
    // can cancel both alike.
    std::shared_ptr<PLVisionRequest> request;
    if (which == Scan::Text) {
        auto text = std::make_shared<PLTextRecognitionRequest>(dataPath_);
        QStringList languages = detectLanguageIdentifiers_;
        // Moves the chosen language to the front and keeps the others behind it: with deu, eng,
        // fra and eng chosen, the request gets eng, deu, fra.
        if (const QString chosen = langIdentifier(); !chosen.isEmpty() && languages.contains(chosen)) {
            languages.removeAll(chosen);
            languages.prepend(chosen);
        }
        text->setRecognitionLanguages(languages);
        request = std::move(text);
    } else {
        request = std::make_shared<PLBarcodeRequest>();
    }
    {
        // The request is stored before deleted() is read again, while teardown marks the deletion
        // before it reads running_. Whichever comes first, at least one side sees the other and
        // cancels; swapping either pair would let a full recognition run on.
        std::lock_guard g(lock_);
        running_ = request;
    }
    // A deletion that came between the check above and here found nothing to cancel.
    if (deleted())
        request->cancel();
    const QList<PLVisionObservation> observations = request->perform(image, &error);
    {
        std::lock_guard g(lock_);
        running_.reset();
    }
    // Tested before the error, so that a read ended by a deletion is not logged as a failure.
    if (request->isCancelled() || deleted())
        return {};
    if (!error.isEmpty()) {
        PLLog("ERR: (%s) at %s", qPrintable(error), "OCR::performButtonAction");
        return {};
    }
    return PLVisionJoinedStrings(observations);
}

// Runs on the recognition queue, and so do the node's receivers. A slow receiver delays the text
// view and the scans waiting behind this one, but the press has already been counted out and does
// not block a new one.
void OCR::publishResult(Scan which, const QString& result)
{
    if (deleted())
        return;
    // Heard first, then shown: what the screen shows has gone out.
    if (const auto node = which == Scan::Text ? textDSHolder() : qrDSHolder())
        if (const auto msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addString(result);
            node->dispatchMessage(msg);
        }
    // The plugin may be deleted before the main thread gets to this, so it is looked up again
    // there.
    const std::weak_ptr<OCR> weak = std::static_pointer_cast<OCR>(shared_from_this());
    runOnMain([weak, result] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->_showResult(result);
    });
}

void OCR::_showResult(const QString& text)
{
    if (textView_)
        textView_->setPlainText(text);
    updateTheme();
}

QString OCR::shownText() const
{
    return textView_ ? textView_->toPlainText() : QString();
}

QString OCR::statusText() const
{
    return noLanguages_;
}

// ---------------------------------------------------------------- snapshots and teardown

QVariantMap OCR::createSnapshot()
{
    // A control whose widget is already gone leaves its key out, and loadSnapshot skips keys that
    // are absent.
    if (deleted())
        return {};
    QVariantMap s = PLPlugin::createSnapshot();
    if (rTap_)
        s.insert(kTap, rTap_->createSnapshot());
    if (scanTextButton_)
        s.insert(kScanText, scanTextButton_->createSnapshot());
    if (scanQRButton_)
        s.insert(kScanQR, scanQRButton_->createSnapshot());
    if (languagePUB_)
        s.insert(kLang, languagePUB_->createSnapshot());
    return s;
}

void OCR::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // The name comes back with the base's load; the old name's nodes must not linger.
    if (snapshot.value(QStringLiteral("RestContent")).toBool())
        removeDataSources(pluginName());
    PLPlugin::loadSnapshot(snapshot);
    // Without content to restore, the tap, buttons and language stay as they are.
    if (!restoreContent())
        return;
    // The nodes are made again under the name just loaded, because the holders may have been
    // cleared above.
    createDataSources();
    if (rTap_ && snapshot.contains(kTap))
        rTap_->loadSnapshot(mapAt(snapshot, kTap));
    if (scanTextButton_ && snapshot.contains(kScanText))
        scanTextButton_->loadSnapshot(mapAt(snapshot, kScanText), false);
    if (scanQRButton_ && snapshot.contains(kScanQR))
        scanQRButton_->loadSnapshot(mapAt(snapshot, kScanQR), false);
    if (languagePUB_ && snapshot.contains(kLang)) {
        languagePUB_->loadSnapshot(mapAt(snapshot, kLang), true);
        // Copies the restored selection into langIdentifier_ at once, so a scan right after the
        // load uses it.
        pubUsed();
    }
}

// A second call does nothing, so an owner may call this and the destructor still check.
void OCR::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Kept from before the base's teardown, as the removal of the nodes and the log line below
    // need it.
    const QString name = pluginName();
    redrawToken_.reset();
    if (rTap_)
        rTap_->prepareToBeDeleted();
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{scanTextButton_.data(), scanQRButton_.data(),
                                                                         tapPUB_.data(), languagePUB_.data()})
        if (c)
            c->prepareToBeDeleted();
    // From here on deleted() is true, so a pass that has not started yet ends at its first check.
    PLPlugin::prepareToBeDeleted();
    removeDataSources(name);
    // Copied under the lock and cancelled outside it, so cancel() does not run while lock_ is
    // held. The copy also keeps the request alive if the queue lets go of it meanwhile.
    std::shared_ptr<PLVisionRequest> running;
    {
        std::lock_guard g(lock_);
        running = running_;
    }
    if (running)
        running->cancel();
    // The queue's work reads frames back through GL: it must be over before the display may go
    // (at quit, right after this). A cancelled read ends between two words. The wait is bounded:
    // a receiver of a string published just now may itself be waiting for the main thread.
    if (recognitionQueue_ && !recognitionQueue_->isCurrent()) {
        // The queue is serial, so this last entry runs once everything before it has ended, and
        // fulfilling the promise says so. The promise is shared because after a timeout the entry
        // may run when this function has returned. On the queue's own thread the wait is skipped,
        // as it would be waiting for itself.
        auto over = std::make_shared<std::promise<void>>();
        std::future<void> done = over->get_future();
        recognitionQueue_->async([over] { over->set_value(); });
        if (done.wait_for(std::chrono::seconds(kQueueWaitSeconds)) != std::future_status::ready)
            PLLog("ERR: OCR %s: its queue's work had not ended %d s after the cancel", qPrintable(name), kQueueWaitSeconds);
    }
}
