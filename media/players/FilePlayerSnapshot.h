#pragma once
// A FilePlayer's snapshot: writes the players' and controls' settings with the settled file, and
// reads one back under a restore claim, also from the older places that carried the audio stage.
// Threads: main thread (a read waits on the trigger queue for the claim). Holds no state.
#include "media/library/PLFile.h"

#include <QVariantMap>

#include <memory>
#include <optional>

class FilePlayer;

class FilePlayerSnapshot {
public:
    static QVariantMap write(const FilePlayer& player);   // empty once deleted
    static void read(FilePlayer& player, const QVariantMap& snapshot);

private:
    // The audio stage's part of a snapshot, also from the older places that carried it.
    static std::optional<QVariantMap> audioStageSnapshot(const QVariantMap& snapshot);
    static void apply(FilePlayer& player, const QVariantMap& snapshot);
    static std::shared_ptr<PLFile> fileFromSnapshot(const QVariantMap& snapshot);
};
