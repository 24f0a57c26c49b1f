/*
 * Turns a tap type into a menu title, an image name and a small icon, and orders taps that the
 * type alone does not separate. An icon request goes from type to image name, to a resource file,
 * to a scaled copy, which then stays in a cache shared by all threads. Live inputs are recognised
 * by their bits, the other image names by exact value. A null string means "absent" and is kept
 * apart from an empty one.
 */
#include "control/routing/PLTapTypeInfo.h"

#include "control/routing/PLTapType.h"
#include "platform/foundation/PLPaths.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <mutex>

// A plain comparison, so 0, negative values and mixed layer bits such as 3 count as layer types
// too.
bool TapTypeIsLayerType(qint64 type)
{
    return type < 32;
}

QString TrimmedStringOrNil(const QString& string)
{
    if (string.isNull())
        return QString();
    const QString trimmed = string.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed;
}

bool StringsEqualOrBothNil(const QString& a, const QString& b)
{
    // Null has to be tested first: QString's == calls a null and an empty string equal, while here
    // they differ.
    if (!a.isNull() && !b.isNull())
        return a == b;
    return a.isNull() && b.isNull();
}

int CompareTapOrder(qint64 priorityA, const QString& groupTitleA, const QString& nameA, qint64 priorityB,
                    const QString& groupTitleB, const QString& nameB)
{
    if (priorityA < priorityB)
        return -1;
    if (priorityA > priorityB)
        return 1;
    const bool hasA = !groupTitleA.isNull();
    const bool hasB = !groupTitleB.isNull();
    if (!hasA && hasB)
        return -1;
    if (hasA && !hasB)
        return 1;
    // Here either both taps have a title or neither has. An empty title that is not null counts as
    // a title.
    if (hasA && hasB) {
        const int c = QString::compare(groupTitleA, groupTitleB, Qt::CaseSensitive);
        // QString::compare promises only the sign of its result, so it is brought to -1 or 1.
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    const bool nA = !nameA.isNull();
    const bool nB = !nameB.isNull();
    if (nA && nB) {
        const int c = QString::compare(nameA, nameB, Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Names that differ only in case have already given 0 above; what is left is at least one
    // missing name.
    if (!nA && !nB)
        return 0;
    return nA ? 1 : -1;
}

QString DefaultSubgroupTitleForTapType(qint64 type)
{
    // Must come before the layer test, which 0 would pass as well.
    if (type == 0)
        return QString();
    if (type < 32)
        return QStringLiteral("Layers");
    // The first matching bit decides: 192 (64 + 128) gives "Blackmagic", and 64 without a further
    // bit gives "Cameras". 128 without 64 does not get in here and ends with no title.
    if (type & PLTapType::VideoInput) {
        if (type & PLTapType::BlackmagicBit)
            return QStringLiteral("Blackmagic");
        if (type & PLTapType::DisplayBit)
            return QStringLiteral("Displays");
        if (type & PLTapType::NDIBit)
            return QString::fromUtf8("NDI\u00AE");
        return QStringLiteral("Cameras");
    }
    // Exact values only: a mix such as 1024 + 2048 = 3072 has no title.
    switch (type) {
    case PLTapType::SyphonReceived: return QStringLiteral("Syphon");
    case PLTapType::FXOutput: return QStringLiteral("FX");
    case PLTapType::Plugin: return QStringLiteral("Plugins");
    case PLTapType::WindowInput: return QStringLiteral("Windows");
    case PLTapType::AudioWave:
    case PLTapType::AudioFFT: return QStringLiteral("Audio");
    default: return QString();
    }
}

// Tests the input bits in the same order as DefaultSubgroupTitleForTapType, so a new kind of input
// needs a branch in both. Layer types have no common image: 3 has a title but no image name.
QString ImageNameForTapType(qint64 type)
{
    if (type & PLTapType::VideoInput) {
        if (type & PLTapType::BlackmagicBit)
            return QStringLiteral("cable.connector");
        if (type & PLTapType::DisplayBit)
            return QStringLiteral("display");
        if (type & PLTapType::NDIBit)
            return QStringLiteral("ndi.small");
        return QStringLiteral("camera");
    }
    switch (type) {
    case PLTapType::MainOutput: return QStringLiteral("photo.stack");
    case PLTapType::Layer: return QStringLiteral("rectangle.stack.fill");
    case PLTapType::LayerPreFX: return QStringLiteral("rectangle.stack");
    case PLTapType::Group: return QStringLiteral("square.stack.3d.down.right.fill");
    case PLTapType::GroupPreFX: return QStringLiteral("square.stack.3d.down.right");
    case PLTapType::SyphonReceived: return QStringLiteral("SyphonIcon");
    case PLTapType::FXOutput: return QStringLiteral("camera.filters");
    case PLTapType::Plugin: return QStringLiteral("puzzlepiece");
    case PLTapType::WindowInput: return QStringLiteral("macwindow");
    case PLTapType::AudioWave: return QStringLiteral("waveform");
    case PLTapType::AudioFFT: return QStringLiteral("chart.bar.xaxis");
    default: return QString();
    }
}

QImage ImageForSymbolOrImageName(const QString& name)
{
    // A name is a bare image name, never a path: nothing outside the resources folder is read.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')))
        return QImage();
    const QString folder = PLResourcesFolder();
    // The .png is preferred. A file that exists but cannot be decoded does not end the search, so
    // a broken .png still leaves the .svg a chance.
    for (const char* ext : {".png", ".svg"}) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1String(ext);
        if (!QFileInfo(path).isFile())
            continue;
        QImageReader reader(path);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QImage TapMenuIconFromImage(const QImage& image)
{
    if (image.isNull() || image.width() <= 0)
        return QImage();
    // Narrower images are enlarged: 8 x 8 becomes 16 x 16.
    return image.scaledToWidth(16, Qt::SmoothTransformation);
}

namespace {
std::mutex& thumbnailLock()
{
    // Never destroyed, so a thread that still asks for an icon while the program exits finds a
    // valid lock.
    static auto* lock = new std::mutex;
    return *lock;
}
// Returns the pointer by reference so that the first store can set it; read and write it only with
// thumbnailLock() held.
QHash<qint64, QImage>*& thumbnailCache()   // made on first store, never emptied
{
    static QHash<qint64, QImage>* cache = nullptr;
    return cache;
}
} // namespace

QImage ThumbnailForTapType(qint64 type)
{
    {
        std::lock_guard<std::mutex> g(thumbnailLock());
        if (QHash<qint64, QImage>* cache = thumbnailCache()) {
            auto it = cache->constFind(type);
            if (it != cache->constEnd())
                return it.value();
        }
    }
    // File reading and scaling run without the lock, so a slow read does not hold up other
    // threads. Two threads may therefore make the same icon at once.
    const QImage icon = TapMenuIconFromImage(ImageForSymbolOrImageName(ImageNameForTapType(type)));
    // A failure is not stored, so a type without an image goes through the whole look-up again at
    // each call.
    if (icon.isNull())
        return QImage();
    std::lock_guard<std::mutex> g(thumbnailLock());
    QHash<qint64, QImage>*& cache = thumbnailCache();
    if (!cache)
        cache = new QHash<qint64, QImage>;
    auto it = cache->constFind(type);
    if (it != cache->constEnd())
        return it.value();   // another thread made it meanwhile: the first one stored wins
    cache->insert(type, icon);
    return icon;
}
