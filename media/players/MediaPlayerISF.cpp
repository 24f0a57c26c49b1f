/*
 * Plays ISF files through one holder that the base class keeps for the player's whole life.
 * loadFile checks the path where it is called, then hands the file and its attributes to the
 * holder on main; rendering asks the same holder for a frame at the file player's size.
 */
#include "media/players/MediaPlayerISF.h"

#include "app/canvas/PLFrame.h"
#include "hosts/GeneratorHolder.h"
#include "media/library/PLFile.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QFileInfo>

// Static, so the constructor can call it before the base exists. The final false keeps
// "builtInUIItems" out of this kind's snapshots.
const GeneratorSourceTraits& MediaPlayerISF::kindTraits()
{
    static const GeneratorSourceTraits traits{MediaSourceType::isf,
                                              QStringLiteral("MediaPlayerISF"),
                                              QStringLiteral("FPISF"),
                                              QStringLiteral("isfLclPrestAttrib"),
                                              QStringLiteral("uiBuilderISF"),
                                              QStringLiteral("ISFUIBuilder"),
                                              false};
    return traits;
}

// The holder starts without a file at the default size; later loads change its content through
// useFile.
MediaPlayerISF::MediaPlayerISF()
    : MediaPlayerGeneratorSource(kindTraits(), ISFHolder::createWithFile(
                                                   QString(), QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight)))
{
}

void MediaPlayerISF::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    if (retiring() || !filterHolder()) {
        reportLoadOutcome(LoadOutcome::cancelled);
        return;
    }
    // Stays cancelled for a null file or an empty path; a path that doesn't exist becomes missing.
    qint64 outcome = LoadOutcome::cancelled;
    if (!file) {
        PLLog("\t\terr: isf file was nil");
    } else if (const QString path = file->filePath(); !path.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            outcome = LoadOutcome::missing;
        } else {
            std::weak_ptr<MediaPlayer> weak = weak_from_this();
            runOnMain(
                [weak, path, attributes] {
                    const auto self = std::static_pointer_cast<MediaPlayerISF>(weak.lock());
                    // Checked again because teardown may have begun before this block runs; a weak
                    // pointer keeps the block from prolonging the player's life.
                    if (!self || self->retiring())
                        return;
                    // Must come before the attributes, which apply to the content just loaded.
                    self->filterHolder()->useFile(path, true);
                    GeneratorSourceLoad::applyAttributes(*self, attributes);
                },
                true);
            outcome = LoadOutcome::loaded;
        }
    }
    // Runs for missing files and empty paths too; only the early return above skips it.
    GeneratorSourceLoad::resetFilePlayerFrame(*this);
    reportLoadOutcome(outcome);
}

std::shared_ptr<PLFrame> MediaPlayerISF::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    // A copy of the shared pointer, keeping the holder alive through the render call.
    const auto holder = filterHolder();
    if (retiring() || !holder)
        return nullptr;
    return holder->allocAndRenderFrameSized(GeneratorSourceLoad::filePlayerSize(*this), commandBuffer);
}
