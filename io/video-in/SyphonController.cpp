#include "io/video-in/SyphonController.h"

#include "control/routing/PLTapSend.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

namespace {

// This program's own name: what it shares is never received back.
const QString kOwnAppName = QStringLiteral("Mirx6");

QImage::Format imageFormat(PLPWFrame::Format f)
{
    switch (f) {
    case PLPWFrame::BGRA: return QImage::Format_ARGB32;
    case PLPWFrame::RGBA: return QImage::Format_RGBA8888;
    case PLPWFrame::RGBx: return QImage::Format_RGBX8888;
    case PLPWFrame::BGRx: break;
    }
    return QImage::Format_RGB32;
}

} // namespace

// ---------------------------------------------------------------- SyphonReceiver

QString SyphonReceiver::tapNameFor(const PLPWVideoSource& d)
{
    // Both parts come from another program, and the name is the media library's path of the
    // item: no "/" or NUL may make it another file's path, no leading "." a hidden one.
    const auto clean = [](QString part) {
        part.replace(QLatin1Char('/'), QLatin1Char('_'));
        part.replace(QChar(0), QLatin1Char('_'));
        return part;
    };
    QString name = QStringLiteral("%1-%2").arg(clean(d.appName), clean(d.serverName));
    for (qsizetype i = 0; i < name.size() && name[i] == QLatin1Char('.'); ++i)
        name[i] = QLatin1Char('_');
    return name;
}

QImage SyphonReceiver::iconForServerDescription(const PLPWVideoSource&)
{
    return {};
}

std::shared_ptr<SyphonReceiver> SyphonReceiver::create(const PLPWVideoSource& d, std::shared_ptr<PLPipeWire> connection)
{
    if (d.appName == kOwnAppName || d.uuid.isEmpty())
        return nullptr;
    auto r = std::make_shared<SyphonReceiver>(Key{}, d);
    // Another thread may take the free name first: ask again.
    std::shared_ptr<PLTapSend> tap;
    for (int i = 0; i < 8 && !tap; ++i)
        tap = PLTapSend::create(PLTapSend::uniqueTapNameBasedOnString(tapNameFor(d)), PLTapType::SyphonReceived);
    if (!tap)
        return nullptr;
    r->tap_ = tap;
    if (connection) {
        std::weak_ptr<SyphonReceiver> weak = r;
        auto client = connection->consume(d, [weak](const PLPWFrame& f) {
            if (auto self = weak.lock())
                self->frameArrived(f);
        });
        std::lock_guard g(r->clientTapLock_);
        r->client_ = std::move(client);
    }
    return r;
}

SyphonReceiver::SyphonReceiver(Key, const PLPWVideoSource& d) : uuid_(d.uuid)
{
}

SyphonReceiver::~SyphonReceiver()
{
    prepareToBeDeleted();
}

QString SyphonReceiver::description() const
{
    const auto tap = sTap();
    return QStringLiteral("<SyphonReceiver %1>").arg(tap ? tap->name() : uuidString());
}

QString SyphonReceiver::uuidString() const
{
    std::lock_guard g(clientTapLock_);
    return uuid_;
}

bool SyphonReceiver::linked() const
{
    std::lock_guard g(clientTapLock_);
    return client_ && client_->linked();
}

void SyphonReceiver::prepareToBeDeleted()
{
    std::unique_ptr<PLPWVideoConsumer> client;
    {
        std::lock_guard g(clientTapLock_);
        client = std::move(client_);
    }
    // Closing waits for a frame being handled, which takes no lock of ours.
    client.reset();
    if (auto tap = tap_.exchange(nullptr)) {
        tap->setBuffer(nullptr);
        tap->prepareToBeDeleted();
    }
}

void SyphonReceiver::frameArrived(const PLPWFrame& f)
{
    const auto tap = tap_.load();
    if (!tap)
        return;
    // Wraps the stream's buffer (no copy); the upload reads it before the buffer goes back.
    const QImage image(f.data, f.width, f.height, f.stride, imageFormat(f.format));
    auto texture = CreateTextureFromCGImage(image);
    if (texture)
        texture->setTime(PLHostTimeSecondsNow());
    tap->setBuffer(texture);   // nothing when it could not be made: the tap is empty until the next
    if (texture)
        ++published_;
}

// ---------------------------------------------------------------- SyphonController

SyphonController* SyphonController::mainController()
{
    static SyphonController* const controller = new SyphonController(PLPipeWire::shared());
    return controller;
}

SyphonController::SyphonController(std::shared_ptr<PLPipeWire> connection)
    : connection_(std::move(connection)), queue_(std::make_unique<SerialQueue>(QStringLiteral("SyphonController")))
{
    if (!connection_)
        return;
    // Handled on our queue: making taps posts notifications whose observers may take long.
    observer_ = connection_->addSourcesObserver([this](const QList<PLPWVideoSource>& list) {
        queue_->async([this, list] { serversChanged(list); });
    });
}

SyphonController::~SyphonController()
{
    shutDown();
    queue_.reset();
}

void SyphonController::shutDown()
{
    if (connection_ && observer_)
        connection_->removeSourcesObserver(std::exchange(observer_, 0));
    sync();   // what was handed over runs first
    {
        std::lock_guard g(changeLock_);
        known_.clear();
    }
    QList<std::shared_ptr<SyphonReceiver>> gone;
    {
        std::unique_lock g(lock_);
        gone.swap(receivers_);
    }
    for (const auto& r : gone)
        r->prepareToBeDeleted();
}

bool SyphonController::available() const
{
    return connection_ && connection_->available();
}

void SyphonController::sync()
{
    queue_->sync([] {});
}

QList<std::shared_ptr<SyphonReceiver>> SyphonController::receivers() const
{
    std::shared_lock g(lock_);
    return receivers_;
}

std::shared_ptr<SyphonReceiver> SyphonController::findReceiverWithUUIDString(const QString& uuid) const
{
    if (uuid.isNull())
        return nullptr;
    std::shared_lock g(lock_);
    for (const auto& r : receivers_)
        if (r->uuidString() == uuid)
            return r;
    return nullptr;
}

void SyphonController::deleteReceiverWithUUIDString(const QString& uuid)
{
    if (uuid.isNull())
        return;
    std::shared_ptr<SyphonReceiver> gone;
    {
        std::unique_lock g(lock_);
        for (qsizetype i = 0; i < receivers_.size(); ++i)
            if (receivers_[i]->uuidString() == uuid) {
                gone = receivers_.takeAt(i);
                break;
            }
    }
    // Outside the list's lock: the tap's removal posts to observers that may look receivers up.
    if (gone)
        gone->prepareToBeDeleted();
}

void SyphonController::serversChanged(const QList<PLPWVideoSource>& servers)
{
    std::lock_guard g(changeLock_);
    const QList<PLPWVideoSource> before = known_;
    known_ = servers;
    const auto find = [](const QList<PLPWVideoSource>& list, const QString& uuid) -> const PLPWVideoSource* {
        for (const auto& s : list)
            if (s.uuid == uuid)
                return &s;
        return nullptr;
    };
    for (const auto& old : before)
        if (!find(servers, old.uuid))
            deleteReceiverWithUUIDString(old.uuid);
    for (const auto& now : servers) {
        const PLPWVideoSource* old = find(before, now.uuid);
        if (!old) {
            if (auto r = SyphonReceiver::create(now, connection_)) {
                std::unique_lock w(lock_);
                receivers_.append(r);
            }
            continue;
        }
        if (old->appName == now.appName && old->serverName == now.serverName)
            continue;
        // Renamed: the same receiver and stream; setName refuses a taken name.
        if (auto r = findReceiverWithUUIDString(now.uuid))
            if (auto tap = r->sTap())
                tap->setName(SyphonReceiver::tapNameFor(now));
    }
}
