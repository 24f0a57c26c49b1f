#pragma once
// The shared part of the generator file kinds whose runtime does not exist on this platform
// (Vuo compositions, TouchDesigner components). A file is typed by its extension alone and is
// never opened: a load only starts watching it and takes a cached thumbnail, if one exists.
// `protocol` is what a runtime would have found out about the file; nothing here can find it out,
// so it stays at 0 unless the kind's owner records one. The per-file state the layer source
// players keep (their control panel and local presets) is seeded as empty dictionaries.
// Threads as PLFile; protocol is atomic.
#include "media/library/PLFile.h"

#include <atomic>

class PLInertGeneratorFile : public PLFile {
public:
    struct Settings {
        qint64 type;
        qint64 sourceManagerType;
        QString sourceManagerPath;   // "/VuoSources"
        QString uiBuilderKey;        // "uiBuilderVUO"
        QString localPresetKey;      // "vuoLclPrestAttrib"
        QString format;              // "Vuo", for "Format: %1"
        QString className;           // for the BAIL line
    };

    // The sentence the library and the panels show for these files.
    static QString cannotRunNotice(const QString& runtimeName, const QString& fileNoun);

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void threadedLoadMethod() override;
    bool isBuiltInFile() const override;
    qint64 displaySizeMode() const override { return hasIcon() ? 1 : 0; }

    quint64 protocol() const { return protocol_.load(); }
    void setProtocol(quint64 protocol) { protocol_.store(protocol); }

protected:
    explicit PLInertGeneratorFile(const Settings& settings);
    // A kind typed by its one extension (any case), for paths and metadata items alike, found in
    // metadata by its kMDItemKind.
    template <class Kind>
    static PLFileClass makeFileClass(const QString& className, qint64 type, const QString& kind, const QString& extension,
                                     const QString& metadataKind)
    {
        PLFileClass k = PLFileClass::make<Kind>(className, type, kind);
        fillFileClass(k, extension, metadataKind);
        return k;
    }

private:
    static void fillFileClass(PLFileClass& k, const QString& extension, const QString& metadataKind);
    const Settings settings_;
    std::atomic<quint64> protocol_{0};
};
