/*
 * Stands in for a holder that cannot render: it stores what it is given behind one lock and hands
 * it back. Setters and snapshot calls test the deleted flag before they take the lock. The UI
 * builder is made on first request and is called only after the lock is released. Retiring the
 * holder also retires the builder, whichever of the two comes first.
 */
#include "hosts/InertCompHolder.h"

#include "hosts/GeneratorHolder.h"
#include "ui/builder/models/UIBuilder.h"

InertCompHolder::InertCompHolder(const QString& className, const QString& path, qint64 type, const QSizeF& size)
    : className_(className), type_(type), path_(path), size_(size)
{
}

InertCompHolder::~InertCompHolder()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

bool InertCompHolder::checkSize(const QSizeF& size, const char* method)
{
    // Uses the same size rule as GeneratorHolder; create() returns null when this fails, so no
    // holder starts with an unusable size.
    if (GeneratorHolder::usableSize(size))
        return true;
    GeneratorHolder::logBail(method);
    return false;
}

QString InertCompHolder::description() const
{
    std::lock_guard g(lock_);
    return QStringLiteral("<%1 %2>").arg(className_, path_.isEmpty() ? QStringLiteral("no file") : path_);
}

void InertCompHolder::useFile(const QString& path)
{
    if (deleted_.load())
        return;
    std::lock_guard g(lock_);
    path_ = path;
    uiSnapshot_.clear();
}

QString InertCompHolder::filePath() const
{
    std::lock_guard g(lock_);
    return path_;
}

QSizeF InertCompHolder::size() const
{
    std::lock_guard g(lock_);
    return size_;
}

void InertCompHolder::setSize(const QSizeF& size)
{
    if (deleted_.load() || !GeneratorHolder::usableSize(size))
        return;
    std::lock_guard g(lock_);
    size_ = size;
}

void InertCompHolder::setUIItemDescription(const QString& description)
{
    if (deleted_.load())
        return;
    std::shared_ptr<UIBuilder> builder;
    {
        std::lock_guard g(lock_);
        description_ = description;
        // The pointer is copied under the lock and used after it, because lock_ is not recursive
        // and a builder that called back into this holder would deadlock.
        builder = uiBuilder_;
    }
    if (builder)
        builder->setUIItemDescription(description);
}

QString InertCompHolder::uiItemDescription() const
{
    std::lock_guard g(lock_);
    return description_;
}

std::shared_ptr<UIBuilder> InertCompHolder::uiBuilder() const
{
    // The builder is created and stored in one locked step, so two threads asking at once get the
    // same one. Only the thread that made it goes on to set it up.
    std::shared_ptr<UIBuilder> made;
    QString description;
    {
        std::lock_guard g(lock_);
        if (uiBuilder_)
            return uiBuilder_;
        // Most holders (a compositee's) never show a panel; only those asked for one get it.
        uiBuilder_ = made = UIBuilder::create();
        description = description_;
    }
    made->setFrameSize(QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
    if (!description.isEmpty())
        made->setUIItemDescription(description);
    // If the holder was retired before the builder was stored, prepareToBeDeleted found nothing to
    // retire, so it is done here.
    if (deleted_.load())
        made->prepareToBeDeleted();
    return made;
}

QVariantMap InertCompHolder::createSnapshot() const
{
    // Deletion does not clear the stored map; it only stops being handed out.
    if (deleted_.load())
        return {};
    std::lock_guard g(lock_);
    return snapshot_;
}

void InertCompHolder::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    std::lock_guard g(lock_);
    snapshot_ = snapshot;
}

QVariantMap InertCompHolder::createUISnapshot() const
{
    if (deleted_.load())
        return {};
    std::lock_guard g(lock_);
    return uiSnapshot_;
}

void InertCompHolder::loadUISnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    std::lock_guard g(lock_);
    uiSnapshot_ = snapshot;
}

std::shared_ptr<PLFrame> InertCompHolder::allocAndRenderFrameSized(const QSizeF& size,
                                                                   const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)size;
    (void)commandBuffer;
    return nullptr;
}

std::shared_ptr<FilePlayer> InertCompHolder::filePlayer() const
{
    std::lock_guard g(lock_);
    // Null when no player was set or the player is gone, since the holder does not keep it alive.
    return filePlayer_.lock();
}

void InertCompHolder::setFilePlayer(const std::weak_ptr<FilePlayer>& filePlayer)
{
    std::lock_guard g(lock_);
    filePlayer_ = filePlayer;
}

void InertCompHolder::prepareToBeDeleted()
{
    // The exchange lets exactly one caller through, so an explicit call followed by the destructor
    // retires the builder once.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<UIBuilder> builder;
    {
        std::lock_guard g(lock_);
        // uiBuilder_ stays set, so a later uiBuilder() returns the retired builder instead of
        // making a new one.
        builder = uiBuilder_;
    }
    if (builder)
        builder->prepareToBeDeleted();
}
