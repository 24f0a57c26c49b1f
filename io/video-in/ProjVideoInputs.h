#pragma once
// The video-input registry, as far as a project needs it: no capture kind runs in this build
// yet, so the registry keeps the snapshot a project gave it whole and hands it back on save, so
// that a project made where inputs ran loses none of their settings here. newProject forgets it.
// Any thread (one lock).
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class ProjVideoInputs {
public:
    static std::shared_ptr<ProjVideoInputs> mainInstance();

    // The inputs' settings ("_vidins"): what was loaded, else an empty dictionary.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void newProject();

private:
    mutable std::mutex lock_;
    QVariantMap kept_;
};
