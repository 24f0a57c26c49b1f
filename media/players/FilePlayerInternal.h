/*
 * Gives the parts of FilePlayer their time limits, their file type and status tests, and small
 * lookups. The functions keep no state and work only from their arguments.
 */
#pragma once
// The small rules FilePlayer's parts read. Private to media/players.
#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/players/FilePlayer.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace FilePlayerDetail {

inline constexpr double kMovieDistressSeconds = 2.0;
inline constexpr double kAdmissionRecheckSeconds = 0.15;
// Bounds the inline wait in bringFileOnline. With a pause of 0.01 between polls, 2.0 allows about
// 200 of them.
inline constexpr double kInlineOnlineDeadline = 2.0;
inline constexpr double kOnlinePollPause = 0.01;
inline constexpr double kMaxFPS = 1000.0;

// A file with a refresh pending counts as online, so a load goes ahead without waiting for the
// refresh.
inline bool isOnlineStatus(qint64 s)
{
    return s == PLFile::statusRefreshPending || s == PLFile::statusLoaded || s == PLFile::statusCached;
}

// For these types bringFileOnline lets a load go on even when the file's status is missing.
inline bool isLiveType(qint64 type)
{
    switch (type) {
    case 5: case 7: case 23: case 25: case 30: case 32: case 40: case 43: return true;
    default: return false;
    }
}

inline double budgetForFileType(qint64 type)
{
    switch (type) {
    case 2: case 3: case 37: return 30.0;
    case 4: case 45: return 60.0;
    default: return 20.0;
    }
}

// Quartz Composer content: there is no composition runtime to warn about, so it counts as enabled.
inline bool quartzComposerContentEnabled()
{
    return true;
}

// hasSnapshot is written only when attributes has a value, so the caller must initialise it. A
// missing or empty control sets it to false.
inline QString styleName(const std::optional<QVariantMap>& attributes, const QString& controlKey, bool* hasSnapshot = nullptr)
{
    if (!attributes)
        return {};
    const QVariantMap control = attributes->value(controlKey).toMap();
    if (hasSnapshot)
        *hasSnapshot = !control.isEmpty();
    return control.value(QStringLiteral("PUB")).toMap().value(QStringLiteral("selectedItemName")).toString();
}

inline QString sizeText(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
}

// A file that says it is a clip but is not a PLFileClip is returned as it is, like a plain file.
inline std::shared_ptr<PLFile> mediaOf(const std::shared_ptr<PLFile>& file)
{
    if (file && file->type() == PLFile::typeClip)
        if (auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
            return clip->mediaFile();
    return file;
}

} // namespace FilePlayerDetail
