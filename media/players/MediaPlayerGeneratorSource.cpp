/*
 * Helpers through which generator players reach their file player after a load; without a file
 * player the size reads as empty and the resets do nothing.
 */
#include "media/players/MediaPlayerGeneratorSource.h"

#include "media/players/FilePlayer.h"

namespace GeneratorSourceLoad {

void applyAttributes(MediaPlayer& player, const std::optional<QVariantMap>& attributes)
{
    // Missing attributes are loaded as an empty dictionary, not skipped.
    const QVariantMap dict = attributes.value_or(QVariantMap());
    player.loadAttributesFromDictionary(dict);
    if (dict.contains(QStringLiteral("playerSize")))
        return;
    // With no stored size, the file player is given its present size again: 64x48 stays 64x48.
    if (const auto fp = player.filePlayer())
        fp->setPlayerSize(fp->playerSize());
}

void resetFilePlayerFrame(const MediaPlayer& player)
{
    if (const auto fp = player.filePlayer()) {
        fp->setCleanApertureSettings(QRectF(0, 0, 1, 1));
        fp->setRenderedNewFileFirstFrame(false);
    }
}

QSizeF filePlayerSize(const MediaPlayer& player)
{
    const auto fp = player.filePlayer();
    return fp ? fp->playerSize() : QSizeF();
}

} // namespace GeneratorSourceLoad
