/*
 * Keeps three controllers that belong to no layer and lets them be used as one attribute store.
 * The constructor makes them and gives the composition its first canvas size. After that, a read
 * stops at the first controller with an answer, while writes, resets and teardown run over the
 * three in turn. Loading a dictionary uses the same write path, key by key, with two mode keys
 * moved to the front.
 */
#include "browser/inspectors/FileInspControllers.h"

#include "app/canvas/Canvas.h"
#include "media/players/FilePlayer.h"
#include "render/layers/LayerFXController.h"

#include <QStringList>

FileInspControllers::FileInspControllers()
{
    source_ = LayerSrcController::create(nullptr);
    source_->setLayerMode(false);
    source_->setControllerTabTitle(QStringLiteral("File Source Inspector"));
    fx_ = LayerFXController::create(nullptr);
    fx_->setControllerTabTitle(QStringLiteral("File FX Chain Inspector"));
    composition_ = CompositeeController::createWithLayer(nullptr);
    composition_->setBehaveAsLayer(false);
    composition_->setControllerTabTitle(QStringLiteral("File Composition Inspector"));
    composition_->setLastCanvasSize(Canvas::mainCanvasSize());
}

QVariant FileInspControllers::value(const QString& key) const
{
    // The test is for a valid QVariant, not a true one, so a stored 0 or false still ends the
    // search.
    QVariant v = source_->valueForAttributeKey(key);
    if (!v.isValid())
        v = fx_->valueForAttributeKey(key);
    if (!v.isValid())
        v = composition_->valueForAttributeKey(key);
    return v;
}

void FileInspControllers::setValue(const QVariant& value, const QString& key)
{
    source_->setValue(value, key);
    fx_->setValue(value, key);
    composition_->setValue(value, key);
}

void FileInspControllers::loadDictionary(const QVariantMap& dict)
{
    QStringList work = dict.keys();
    const auto first = [&](const char* key, const char* alternative) {
        // The plain key wins when both are present; the Control key then stays in work and is set
        // in the later pass. A key set here leaves work, so it isn't written twice.
        const QString k = QString::fromLatin1(dict.contains(QString::fromLatin1(key)) ? key : alternative);
        if (!dict.contains(k))
            return;
        setValue(dict.value(k), k);
        work.removeOne(k);
    };
    first("compCompositionMode", "compCompositionModeControl");
    first("compPosMode", "compPosModeControl");
    for (const auto& k : work)
        if (!k.isEmpty())
            setValue(dict.value(k), k);
}

void FileInspControllers::resetToDefault()
{
    source_->resetToDefault();
    fx_->resetToDefault();
    composition_->resetToDefault();
}

double FileInspControllers::playerFPS() const
{
    const auto player = source_->filePlayer();
    return player ? player->playerFPS() : 30.0;
}

void FileInspControllers::setLastCanvasSize(const QSizeF& size)
{
    composition_->setLastCanvasSize(size);
}

// The pointers are kept, so the accessors still return the controllers after this.
void FileInspControllers::prepareToBeDeleted()
{
    source_->prepareToBeDeleted();
    fx_->prepareToBeDeleted();
    composition_->prepareToBeDeleted();
}
