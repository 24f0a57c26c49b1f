#pragma once
// The settings of one movie recorder: still type, codec and quality, rate limit, size, sound,
// what happens with the results and an optional folder of its own. It makes the settings the
// exporter takes, checks the folders and stores itself in the recorder's snapshot.
//
// Threads: any; every field is read and written under one short lock. A change asks the shared
// "Movie Recorder Inspector" (registered from above, reached by its class name) to refresh while
// these options are inspected.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class VideoCaptureOptions : public MirxObject,
                            public InspectableObjectProtocol,
                            public std::enable_shared_from_this<VideoCaptureOptions> {
public:
    // `canvasFPS` sets the default rate (halved while above 30).
    explicit VideoCaptureOptions(double canvasFPS = 60);
    QString description() const override { return QStringLiteral("<VideoCaptureOptions>"); }

    // The recorder's name for the inspector's title.
    void setPluginNameGetter(std::function<QString()> getter);
    // Enables the recorder's page pop-up as `addToPage`; called with the value at once.
    void setPagePopUpEnabler(std::function<void(bool)> enabler);
    QString pluginName() const;

    // ---- InspectableObjectProtocol
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("VideoCaptureOptions"); }
    // The class name the options' inspector registers under (the panel side makes it).
    static constexpr const char* kInspectorClassName = "VideoCaptureOptionsInspector";

    qint64 imgCapFileType() const;   // 1 JPEG, 2 PNG, 3 TIFF
    void setImgCapFileType(qint64 type);
    QString vidCodecIdentifier() const;
    void setVidCodecIdentifier(const QString& codec);
    bool alpha() const;
    void setAlpha(bool on);
    double vidQuality() const;
    void setVidQuality(double quality);
    bool throttleFPS() const;
    void setThrottleFPS(bool on);
    double fps() const;
    void setFPS(double fps);
    bool nativeRes() const;
    void setNativeRes(bool on);
    QSizeF res() const;
    void setRes(const QSizeF& size);
    bool audio() const;
    void setAudio(bool on);   // calls the audio-changed hook when the value changed
    quint32 audioFormat() const;
    void setAudioFormat(quint32 format);
    bool addToPage() const;
    void setAddToPage(bool on);
    bool addEmptyFXChain() const;
    void setAddEmptyFXChain(bool on);
    bool addQuantized() const;
    void setAddQuantized(bool on);
    bool ignoreWorkspacePresets() const;
    void setIgnoreWorkspacePresets(bool on);
    bool doCustomExport() const;
    // Switching on with no folder set takes the default recording folder.
    void setDoCustomExport(bool on);
    QString customExportDir() const;
    void setCustomExportDir(const QString& dir);

    void setAudioChangedHook(std::function<void()> hook);

    QVariantMap createVideoExportSettingsDict() const;   // empty without a codec
    QVariantMap createAudioExportSettingsDict() const;

    // The default recording folder (user default "PLCaptureDefaultDestination", else the videos
    // folder with "/Recordings"), as stored ("~" allowed).
    static QString defaultExportDir();
    // The folder exists, is a folder and is writable.
    static bool dirIsUsable(const QString& dir);
    bool exportDirIsUsable() const { return dirIsUsable(defaultExportDir()); }
    bool customExportDirIsUsable() const { return dirIsUsable(customExportDir()); }
    // The folder a new file goes to: the custom one when on and set, else the default.
    QString destinationFolder() const;

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

private:
    void changed() const;   // asks the inspector to refresh while inspected

    std::atomic<bool> inspected_{false};
    std::function<QString()> pluginName_;
    mutable std::mutex lock_;
    qint64 imgCapFileType_ = 3;
    QString vidCodecIdentifier_;
    bool alpha_ = true;
    double vidQuality_ = 0.76;
    bool throttleFPS_ = true;
    double fps_ = 30;
    bool nativeRes_ = true;
    QSizeF res_{640, 480};
    bool audio_ = true;
    quint32 audioFormat_ = 0x6C70636D;
    bool addToPage_ = true;
    bool addEmptyFXChain_ = false;
    bool addQuantized_ = false;
    bool ignoreWorkspacePresets_ = true;
    bool doCustomExport_ = false;
    QString customExportDir_;
    std::function<void()> audioChanged_;
    std::function<void(bool)> pageEnabler_;
};
