// The snapshot of a file player and the inline loads of a selection.
#include "media/players/FilePlayer.h"

#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/FilePlayerInternal.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"

using namespace FilePlayerDetail;

// ---------------------------------------------------------------- snapshot

QVariantMap FilePlayer::createSnapshot() const
{
    if (deleted_.load())
        return {};
    QVariantMap snap;
    const QVariantMap audio = audioController_->createSnapshot();
    if (auto avf = srcAVF()) {
        // Older readers find the stage's keys in the movie player's dictionary.
        QVariantMap movie = avf->createSnapshot();
        for (auto it = audio.cbegin(); it != audio.cend(); ++it)
            movie.insert(it.key(), it.value());
        snap.insert(QStringLiteral("srcAVF"), movie);
    }
    snap.insert(QStringLiteral("audioController"), audio);
    if (auto receiver = srcReceiver())
        snap.insert(QStringLiteral("srcReceiver"), receiver->createSnapshot());
    const auto current = currentSource();
    if (current && current != srcAVF())
        snap.insert(QStringLiteral("currentSource"), current->createSnapshot());
    if (const auto file = settledFile()) {
        snap.insert(QStringLiteral("path"), file->filePath());
        snap.insert(QStringLiteral("type"), file->type());
        const QStringList localized = file->localizedPaths();
        if (!localized.isEmpty())
            snap.insert(QStringLiteral("lPaths"), localized);
        if (file->type() == PLFile::typeText) {
            const QVariant text = valueForAttributeKey(QStringLiteral("TXTString"));
            if (text.isValid())
                snap.insert(QStringLiteral("TXTString"), text);
        }
    }
    snap.insert(QStringLiteral("sourcesPopUpButton"), QVariantMap{{QStringLiteral("selectedPath"), selectedMenuPath()}});
    if (!ejectButton_->defaultState())
        snap.insert(QStringLiteral("ejectButton"), ejectButton_->createSnapshot());
    return snap;
}

void FilePlayer::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    if (!_claimForRestore())
        return;
    _applySnapshot(snapshot);
    _releaseRestoreClaim();
}

void FilePlayer::_applySnapshot(const QVariantMap& snapshot)
{
    if (snapshot.contains(QStringLiteral("sourcesPopUpButton"))) {
        const QString path = snapshot.value(QStringLiteral("sourcesPopUpButton")).toMap().value(QStringLiteral("selectedPath")).toString();
        {
            std::lock_guard g(stateLock_);
            selectedMenuPath_ = path;
        }
        _showMenuSelection(path);
    }
    if (snapshot.contains(QStringLiteral("ejectButton")))
        ejectButton_->loadSnapshot(snapshot.value(QStringLiteral("ejectButton")).toMap(), false);
    else
        ejectButton_->resetToDefault(false);   // an output here would eject what is restored
    const QVariant movie = snapshot.contains(QStringLiteral("srcAVF")) ? snapshot.value(QStringLiteral("srcAVF"))
                                                                       : snapshot.value(QStringLiteral("srcQT"));
    if (movie.isValid())
        if (auto avf = srcAVF())
            avf->loadSnapshot(movie.toMap());
    if (const auto audio = _audioStageSnapshot(snapshot))
        audioController_->loadSnapshot(*audio);
    if (snapshot.contains(QStringLiteral("srcReceiver")))
        if (auto receiver = srcReceiver()) {
            receiver->setClipBeingTornDown(true);
            receiver->loadSnapshot(snapshot.value(QStringLiteral("srcReceiver")).toMap());
            receiver->setClipBeingTornDown(false);
        }
    if (!snapshot.contains(QStringLiteral("path"))) {
        _ejectToBlackInline();
        return;
    }
    if (const auto file = _fileFromSnapshot(snapshot))
        _runLoadChainInline(file, false);
    else
        _ejectToBlackInline();
    if (snapshot.contains(QStringLiteral("currentSource")))
        if (auto p = currentSource())
            p->loadSnapshot(snapshot.value(QStringLiteral("currentSource")).toMap());
    if (snapshot.contains(QStringLiteral("TXTString")))
        if (auto qc = srcQC())
            qc->setValue(snapshot.value(QStringLiteral("TXTString")), QStringLiteral("TXTString"));
}

std::optional<QVariantMap> FilePlayer::_audioStageSnapshot(const QVariantMap& snapshot)
{
    const QVariant own = snapshot.value(QStringLiteral("audioController"));
    if (own.typeId() == QMetaType::QVariantMap)
        return own.toMap();
    // Older snapshots kept the stage's keys in the movie player's dictionary.
    QVariantMap older;
    if (snapshot.value(QStringLiteral("srcAVF")).typeId() == QMetaType::QVariantMap) {
        older = snapshot.value(QStringLiteral("srcAVF")).toMap();
    } else if (snapshot.value(QStringLiteral("srcQT")).typeId() == QMetaType::QVariantMap) {
        older = snapshot.value(QStringLiteral("srcQT")).toMap();
        const QVariant inner = older.value(QStringLiteral("qtSourceController"));
        if (inner.typeId() == QMetaType::QVariantMap)
            older = inner.toMap();
    } else {
        return std::nullopt;
    }
    QVariantMap assembled;
    for (const QString& key : MediaPlayerAudioController::snapshotKeys())
        if (older.contains(key))
            assembled.insert(key, older.value(key));
    if (assembled.isEmpty())
        return std::nullopt;
    return assembled;
}

std::shared_ptr<PLFile> FilePlayer::_fileFromSnapshot(const QVariantMap& snapshot) const
{
    const QString path = snapshot.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return nullptr;
    const qint64 type = snapshot.value(QStringLiteral("type")).toLongLong();
    auto manager = PLFileManager::defaultManager();
    const auto lookUp = [&](const QString& p) { return type != 0 ? manager->fileAtPath(p, type) : manager->fileAtPath(p); };
    auto file = lookUp(path);
    if (file && file->status() != PLFile::statusMissing)
        return file;
    const QStringList localized = snapshot.value(QStringLiteral("lPaths")).toStringList();
    if (localized.isEmpty())
        return file;
    const auto found = manager->filesAtPaths(localized);
    if (found.isEmpty() || !found.first())
        return file;
    const QString foundPath = found.first()->filePath();
    PLLog("err: File could not be found at original path on file player loadSnapshot; Using localized file at path: %s",
          qPrintable(foundPath));
    return lookUp(foundPath);
}

// ---------------------------------------------------------------- selections

void FilePlayer::loadFiles(const PLFileArray& files)
{
    if (deleted_.load())
        return;
    if (files.isEmpty() || !files.first()) {
        _ejectInline();
        return;
    }
    if (files.size() == 1) {
        if (_claimForRestore()) {
            _runLoadChainInline(files.first(), true);
            _releaseRestoreClaim();
        }
        return;
    }
    const auto effective = [](const PLFilePtr& f) {
        const auto media = mediaOf(f);
        return std::make_pair(media ? media->type() : qint64(0), media ? media->filePath() : QString());
    };
    const auto [firstType, firstPath] = effective(files.first());
    bool uniform = true, pathsAgree = true;
    for (const auto& f : files) {
        const auto [t, path] = effective(f);
        // The element of another type still counts for the paths: a movie and an image never
        // name one thing.
        if (path != firstPath)
            pathsAgree = false;
        if (t != firstType) {
            uniform = false;
            break;
        }
    }
    const auto d = delegate();
    if (!uniform) {
        _ejectInline();
        if (!pathsAgree && d)
            d->filePlayerLoadedNewFile(this, nullptr);
        return;
    }
    const bool isText = firstType == PLFile::typeText;
    const bool never = firstType == 0 || firstType == 6 || firstType == 9 || firstType == 29;
    const bool shown = (isText || pathsAgree) && !never;
    if (!shown)
        _ejectInline();
    std::optional<qint64> kind;
    switch (firstType) {
    case 1: case 36: case 38: kind = MediaSourceType::movie; break;
    case 2: case 4: kind = MediaSourceType::quartzComposer; break;
    case 3: kind = MediaSourceType::image; break;
    case 8: kind = MediaSourceType::coreImage; break;
    case 34: kind = MediaSourceType::isf; break;
    case 37: kind = MediaSourceType::vuo; break;
    case 45: kind = MediaSourceType::touchDesigner; break;
    case 0: kind = MediaSourceType::none; break;
    default:
        if (isLiveType(firstType))
            kind = MediaSourceType::receiver;
        break;
    }
    if (kind)
        _useSourceType(*kind);
    if (shown && currentSource() && _claimForRestore()) {
        _runLoadChainInline(files.first(), true);
        _releaseRestoreClaim();
    }
    if (!isText && !pathsAgree && d)
        d->filePlayerLoadedNewFile(this, nullptr);
}
