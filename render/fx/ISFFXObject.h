#pragma once
// The video effect that runs one ISF shader file on a chain's frames. The shader, its panel of
// input items and its rendering belong to the ISFHolder the effect owns; the effect keeps the
// holder's size equal to its own, saves the panel's settings under "uiBuilder" in its snapshot,
// and asks the holder to render each frame. A shader that does not compile still makes an
// effect, whose panel shows the compile error and which passes its frames through unchanged.
// Threads: as VidFXObject (processPassedPtr on the chain's pass thread; made, loaded and retired
// on main). The holder locks itself.
#include "render/fx/VidFXObject.h"

class ISFHolder;

class ISFFXObject : public VidFXObject {
public:
    static constexpr const char* kClassName = "ISFFXObject";
    // The video-effect library's entry type of an ISF shader.
    static constexpr qint64 kAssetType = 12;

    // initWithFile:sized: — null after "\t\terr: %s - BAIL" and "\t\terr file was %@" for an
    // empty path or a size below 1, and null when no holder can be made.
    static std::shared_ptr<ISFFXObject> createWithFile(const QString& path, const QSizeF& size);
    ISFFXObject();   // use createWithFile
    ~ISFFXObject() override;

    // Registers the class and the library entry type with the chain manager. A snapshot whose
    // shader file is gone finds a shader of the same file name in the ISF effect folders.
    static void registerClass();

    QString className() const override { return QString::fromLatin1(kClassName); }
    QString description() const override;
    const std::shared_ptr<ISFHolder>& holder() const { return holder_; }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    bool matchesSnap(const QVariantMap& item) const override { return resourceMatchesSnap(item); }
    bool verySimilarToSnap(const QVariantMap& item) const override { return resourceVerySimilarToSnap(item); }

    void processPassedPtr(ObjectChainMessage* message) override;
    void setSize(const QSizeF& size) override;
    void setUIItemDescription(const QString& description) override;
    // On the same file at 1 x 1 (the first frame gives the size), with this effect's settings
    // and name; null when deleted, without a holder or without a file.
    Ptr copy() const override;


    void prepareToBeDeleted() override;

protected:
    bool kindWouldRedrawSameInput() const override;

private:
    std::shared_ptr<ISFHolder> holder_;
};
