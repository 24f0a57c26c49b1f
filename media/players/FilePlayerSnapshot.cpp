/*
 * Turns a player's state into a nested map and back. Writing collects the sub-maps of the movie
 * player, audio stage, receiver, current source and controls, plus the path and type of the
 * settled file. Reading takes the load chain's restore claim, applies the parts in a fixed order
 * with the file load in the middle, then gives the claim back. Keys from older snapshots are
 * accepted as fallbacks.
 */
#include "media/players/FilePlayerSnapshot.h"

#include "media/library/PLFileManager.h"
#include "media/players/FilePlayer.h"
#include "media/players/FilePlayerLoadChain.h"
#include "media/players/FilePlayerSourceMenu.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"

QVariantMap FilePlayerSnapshot::write(const FilePlayer& fp)
{
    if (fp.deleted())
        return {};
    QVariantMap snap;
    const QVariantMap audio = fp.audioController()->createSnapshot();
    if (auto avf = fp.srcAVF()) {
        // Older readers find the stage's keys in the movie player's dictionary.
        QVariantMap movie = avf->createSnapshot();
        // insert replaces, so on a shared key the audio stage's value wins over the movie player's
        // own.
        for (auto it = audio.cbegin(); it != audio.cend(); ++it)
            movie.insert(it.key(), it.value());
        snap.insert(QStringLiteral("srcAVF"), movie);
    }
    snap.insert(QStringLiteral("audioController"), audio);
    if (auto receiver = fp.srcReceiver())
        snap.insert(QStringLiteral("srcReceiver"), receiver->createSnapshot());
    const auto current = fp.currentSource();
    // The movie player is already stored under srcAVF; another current player gets its own entry
    // here.
    if (current && current != fp.srcAVF())
        snap.insert(QStringLiteral("currentSource"), current->createSnapshot());
    // With no settled file there is no path key, which makes a later read eject to black.
    if (const auto file = fp.settledFile()) {
        snap.insert(QStringLiteral("path"), file->filePath());
        snap.insert(QStringLiteral("type"), file->type());
        const QStringList localized = file->localizedPaths();
        if (!localized.isEmpty())
            snap.insert(QStringLiteral("lPaths"), localized);
        if (file->type() == PLFile::typeText) {
            const QVariant text = fp.valueForAttributeKey(QStringLiteral("TXTString"));
            if (text.isValid())
                snap.insert(QStringLiteral("TXTString"), text);
        }
    }
    snap.insert(QStringLiteral("sourcesPopUpButton"), QVariantMap{{QStringLiteral("selectedPath"), fp.selectedMenuPath()}});
    const auto eject = fp.ejectButton();
    // Left out at its default; apply treats the missing key as a reset to default.
    if (!eject->defaultState())
        snap.insert(QStringLiteral("ejectButton"), eject->createSnapshot());
    return snap;
}

void FilePlayerSnapshot::read(FilePlayer& fp, const QVariantMap& snapshot)
{
    if (fp.deleted())
        return;
    // Without the claim the snapshot is dropped whole, before any part is applied.
    if (!fp.loadChain_->claimForRestore())
        return;
    // The restore steps sit in a separate method so that its early return for a missing path still
    // comes back here to release the claim.
    apply(fp, snapshot);
    fp.loadChain_->releaseRestoreClaim();
}

void FilePlayerSnapshot::apply(FilePlayer& fp, const QVariantMap& snapshot)
{
    if (snapshot.contains(QStringLiteral("sourcesPopUpButton")))
        fp.sourceMenu_->restoreSelection(
            snapshot.value(QStringLiteral("sourcesPopUpButton")).toMap().value(QStringLiteral("selectedPath")).toString());
    const auto eject = fp.ejectButton();
    if (snapshot.contains(QStringLiteral("ejectButton")))
        eject->loadSnapshot(snapshot.value(QStringLiteral("ejectButton")).toMap(), false);
    else
        eject->resetToDefault(false);   // an output here would eject what is restored
    // srcAVF wins when both names are present; srcQT is the older name for the same part.
    const QVariant movie = snapshot.contains(QStringLiteral("srcAVF")) ? snapshot.value(QStringLiteral("srcAVF"))
                                                                       : snapshot.value(QStringLiteral("srcQT"));
    if (movie.isValid())
        if (auto avf = fp.srcAVF())
            avf->loadSnapshot(movie.toMap());
    if (const auto audio = audioStageSnapshot(snapshot))
        fp.audioController()->loadSnapshot(*audio);
    if (snapshot.contains(QStringLiteral("srcReceiver")))
        if (auto receiver = fp.srcReceiver()) {
            // The flag is up just for the duration of loadSnapshot and must be lowered again
            // afterwards.
            receiver->setClipBeingTornDown(true);
            receiver->loadSnapshot(snapshot.value(QStringLiteral("srcReceiver")).toMap());
            receiver->setClipBeingTornDown(false);
        }
    // Returning here also skips the currentSource and TXTString parts, which belong to a loaded
    // file.
    if (!snapshot.contains(QStringLiteral("path"))) {
        fp.loadChain_->ejectToBlackInline();
        return;
    }
    if (const auto file = fileFromSnapshot(snapshot))
        fp.loadChain_->runInline(file, false);
    else
        fp.loadChain_->ejectToBlackInline();
    // Comes after the load because the file's type decides which player is current; earlier, these
    // settings would go to the player of the previous file.
    if (snapshot.contains(QStringLiteral("currentSource")))
        if (auto p = fp.currentSource())
            p->loadSnapshot(snapshot.value(QStringLiteral("currentSource")).toMap());
    if (snapshot.contains(QStringLiteral("TXTString")))
        if (auto qc = fp.srcQC())
            qc->setValue(snapshot.value(QStringLiteral("TXTString")), QStringLiteral("TXTString"));
}

// Looks in three places in order: audioController, then srcAVF, then srcQT, where a nested
// qtSourceController map replaces the outer one. Returns nullopt when none holds a usable map, so
// the caller leaves the audio stage as it is.
std::optional<QVariantMap> FilePlayerSnapshot::audioStageSnapshot(const QVariantMap& snapshot)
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
    // The older dictionary mixes the movie player's keys with the stage's, so just the keys the
    // audio controller names are copied. For a map holding one such key and one movie key, the
    // result has one entry.
    QVariantMap assembled;
    for (const QString& key : MediaPlayerAudioController::snapshotKeys())
        if (older.contains(key))
            assembled.insert(key, older.value(key));
    if (assembled.isEmpty())
        return std::nullopt;
    return assembled;
}

// Finds the file by its stored path first and falls back to the localized paths if that gives
// nothing or a missing file. May return null, or the missing file itself when no localized path
// helps.
std::shared_ptr<PLFile> FilePlayerSnapshot::fileFromSnapshot(const QVariantMap& snapshot)
{
    const QString path = snapshot.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return nullptr;
    // An absent type reads as 0, and the lookup then goes by path alone.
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
    // Looked up again by path so that the stored type applies to the replacement too.
    return lookUp(foundPath);
}
