#pragma once
// The effects whose engine this platform does not have: a composition file run by a host
// (Quartz Composer, TouchDesigner, Vuo), or a Core Image filter not installed here. Each keeps
// its resource and the settings it was loaded with, and passes frames through unchanged, so a
// project that holds such an effect saves it again exactly as it was loaded. An effect never
// loaded from a snapshot saves the base keys.
// Threads: as VidFXObject; the kept snapshot sits behind a leaf lock.
#include "render/fx/VidFXObject.h"

#include <mutex>
#include <optional>

class HostedFileFXObject : public VidFXObject {
public:
    // missingSettingsLogged: loading a snapshot without "uiBuilder" logs it (kinds whose engine
    // would start from its defaults then).
    HostedFileFXObject(const QString& path, const QSizeF& size, bool nameKeepsExtension, bool missingSettingsLogged);

    QString description() const override;
    // The snapshot last loaded, unchanged; else the base keys. A copy takes it as its own.
    QVariantMap createSnapshot() const override;
    // Kept as it is; none of its keys is applied (there is no engine to take them).
    void loadSnapshot(const QVariantMap& snapshot) override;
    bool matchesSnap(const QVariantMap& item) const override { return resourceMatchesSnap(item); }
    bool verySimilarToSnap(const QVariantMap& item) const override { return resourceVerySimilarToSnap(item); }
    // The frame passes unchanged.
    void processPassedPtr(ObjectChainMessage* message) override { (void)message; }
    Ptr copy() const override;

protected:
    // A new effect of the same kind on the same file at the same size.
    virtual Ptr _makeSibling() const = 0;
    // "\t\terr: %s - BAIL" for an empty path or a size below 1.
    static bool _acceptable(const QString& path, const QSizeF& size, const char* where);

private:
    const bool missingSettingsLogged_;
    mutable std::mutex snapLock_;   // a leaf
    std::optional<QVariantMap> keptSnap_;
};
