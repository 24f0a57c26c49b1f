// Feeds arbitrary bytes as an asset library file and lays it over a small found library with the
// libraries' shared overlay (entries by type and name, missing entries made, favourites by name,
// with and without skipping held members). Nothing the file says makes a second asset of one type
// and name, a favourite holds only the library's own assets, and what is saved reads back with
// the same assets and favourites.
#include "assets/AssetTypeController.h"
#include "bench/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

class FuzzLibrary : public AssetTypeController {
public:
    FuzzLibrary(const QString& path, bool skipHeld) : AssetTypeController(path, QString(), "FuzzLibraryChanged"), skipHeld_(skipHeld) {}
    void loadAssets() override
    {
        QList<AssetRef::Ptr> found;
        for (const char* n : {"Addition.metal", "Smooth", "Blur"}) {
            auto a = AssetRef::createWithType(found.size() + 1);
            a->setName(QString::fromLatin1(n));
            a->setResourceName(QString::fromLatin1(n));
            found.append(a);
        }
        rawAssets_.lockReplaceWithObjectsFromArray(found);
        favorites_.lockRemoveAllObjects();
        loadLib();
    }
    void loadLib() override
    {
        const QVariantMap lib = readLibraryFile();
        for (const SavedEntry& e : savedEntries(lib)) {
            AssetRef::Ptr a = assetWithType(e.type, e.name);
            if (!a) {
                a = AssetRef::createWithType(e.type);
                a->setMissing(e.type != 5);
                a->setDeletable(true);
                rawAssets_.lockAddObject(a);
            }
            applySavedEntry(*a, e.snapshot);
        }
        overlayFavorites(lib, [this](const QString& n) { return assetWithName(n); }, skipHeld_);
        sortAssetsByName();
    }
    bool saveLib() const override { return writeLibraryFile(true, "fuzz"); }

private:
    bool skipHeld_;
};

QStringList shape(const AssetTypeController& lib)
{
    QStringList out;
    for (const auto& a : lib.assets())
        out << QStringLiteral("%1/%2/%3").arg(a->type()).arg(a->name(), a->enabled() ? "on" : "off");
    for (const auto& f : lib.favorites()) {
        QStringList members;
        for (const auto& a : f->lockCreateArrayCopy())
            members << a->name();
        out << f->name() + QStringLiteral(": ") + members.join(QLatin1Char(','));
    }
    // Names equal but for case may sort either way.
    out.sort();
    return out;
}

void checkLibrary(const AssetTypeController& lib)
{
    QSet<QPair<qint64, QString>> seen;
    const auto assets = lib.assets();
    for (const auto& a : assets) {
        fuzz::check(!a->name().isNull());
        fuzz::check(!seen.contains({a->type(), a->name()}));
        seen.insert({a->type(), a->name()});
    }
    for (const auto& f : lib.favorites())
        for (const auto& a : f->lockCreateArrayCopy())
            fuzz::check(assets.contains(a));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Library"));
    for (const bool skipHeld : {false, true}) {
        QFile::remove(path);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return 0;
            f.write(reinterpret_cast<const char*>(data), qint64(size));
        }
        FuzzLibrary lib(path, skipHeld);
        lib.loadAssets();
        checkLibrary(lib);
        if (!lib.saveLib())
            continue;   // a value the file format cannot carry again is refused, not written wrong
        FuzzLibrary again(path, skipHeld);
        again.loadAssets();
        checkLibrary(again);
        fuzz::check(shape(again) == shape(lib));
    }
    return 0;
}
