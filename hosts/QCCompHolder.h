#pragma once
// The host of one Quartz Composer composition. There is no Quartz Composer runtime on this
// platform, so a holder never has a scene, a settings panel or port names, and never renders:
// available() and readyToRender() answer false, and a blend pass skips compositees of this mode.
// The holder still keeps the file it was last asked to use, so a chosen mode and stored settings
// survive a save and load.
// Any thread; the fields sit behind one small lock.
#include "platform/foundation/MirxObject.h"

#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QCCompHolder : public MirxObject {
public:
    enum HolderType : qint64 { EffectType = 1, CompositionModeType = 2 };

    // initWithFile:type:sized: — the file may be empty; null after "\t\terr: %s - BAIL" when the
    // size is below 1 or not finite.
    static std::shared_ptr<QCCompHolder> createWithFile(const QString& path, qint64 type, const QSizeF& size);
    QCCompHolder(const QString& path, qint64 type, const QSizeF& size);   // use createWithFile
    ~QCCompHolder() override;
    QCCompHolder(const QCCompHolder&) = delete;
    QCCompHolder& operator=(const QCCompHolder&) = delete;

    // Whether compositions can be loaded and rendered here: never.
    static bool available() { return false; }

    QString description() const override;
    qint64 holderType() const { return type_; }

    // Nothing once deleted; else remembers the path (the composition itself cannot be loaded).
    void useFile(const QString& path);
    // The file last given; empty for none.
    QString filePath() const;
    bool hasScene() const { return false; }
    bool hasUIBuilder() const { return false; }
    bool readyToRender() const { return false; }
    // The composition's foreground, background and opacity inputs: none without a composition.
    QString compModeForegroundPortName() const { return QString(); }
    QString compModeBackgroundPortName() const { return QString(); }
    QString compModeOpacityPortName() const { return QString(); }

    QSizeF size() const;
    void setSize(const QSizeF& size);   // nothing once deleted or for an unusable size
    void setUIItemDescription(const QString& description);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    const qint64 type_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // path_, size_, description_
    QString path_;
    QSizeF size_;
    QString description_;
};
