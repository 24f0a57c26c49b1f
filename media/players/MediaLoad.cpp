/*
 * Carries one load from request to outcome: the files are fixed at construction, the attributes
 * change under a lock, and the outcome is settled by a single atomic exchange.
 */
#include "media/players/MediaLoad.h"

#include "media/library/PLFile.h"
#include "platform/foundation/PLLog.h"

std::shared_ptr<MediaLoad> MediaLoad::createWithFile(std::shared_ptr<PLFile> file, std::shared_ptr<PLFile> mediaFile)
{
    return std::make_shared<MediaLoad>(std::move(file), std::move(mediaFile));
}

MediaLoad::MediaLoad(std::shared_ptr<PLFile> file, std::shared_ptr<PLFile> mediaFile)
    : file_(std::move(file)), mediaFile_(std::move(mediaFile))
{
}

std::optional<QVariantMap> MediaLoad::attributes() const
{
    std::lock_guard g(attributesLock_);
    return attributes_;
}

void MediaLoad::captureAttributes(const std::optional<QVariantMap>& attributes)
{
    std::lock_guard g(attributesLock_);
    attributes_ = attributes;
}

void MediaLoad::addLateAttribute(const QVariant& value, const QString& key)
{
    if (!value.isValid() || key.isEmpty())
        return;
    std::lock_guard g(attributesLock_);
    // Reading, inserting and storing share one hold of the lock, so two threads adding different
    // keys both keep theirs.
    QVariantMap next = attributes_.value_or(QVariantMap());
    next.insert(key, value);
    attributes_ = next;
}

void MediaLoad::finishWithOutcome(qint64 outcome)
{
    if (outcome == LoadOutcome::notFinished) {
        PLLog("\t\terr: asked to finish a load with no outcome, %s", "-[MediaLoad finishWithOutcome:]");
        return;
    }
    qint64 expected = LoadOutcome::notFinished;
    // Stores only while the value is still 0: after loaded (1), a later cancelled (3) leaves 1 in
    // place. The caller is not told which case it was.
    finishedOutcome_.compare_exchange_strong(expected, outcome);
}

QString MediaLoad::description() const
{
    return QStringLiteral("<MediaLoad %1 outcome %2%3>")
        .arg(file_ ? file_->fileName() : QStringLiteral("-"))
        .arg(outcome())
        .arg(disposed() ? QStringLiteral(" disposed") : QString());
}
