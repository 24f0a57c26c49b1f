// Feeds arbitrary bytes as the drag data of a library asset, the way another program's drag
// reaches the Assets tab and a layer's effect chain: the decoder makes at most one asset of a
// known kind, and a drop on a favourite list adds only the library's own assets, each once,
// whatever ids, kinds or shapes the data names. The same bytes are also tried with the ids of the
// library's assets written into them (the first eight bytes as an index), so that drops which do
// resolve are reached too.
#include "assets/AssetLibBrowser.h"
#include "bench/fuzz/FuzzSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QMimeData>
#include <QSet>

namespace {

class DragLibrary : public AssetTypeController {
public:
    explicit DragLibrary(const QString& path) : AssetTypeController(path, QString(), "FuzzDragLibraryChanged") {}
    void loadAssets() override
    {
        QList<AssetRef::Ptr> found;
        for (const char* n : {"Blur", "Glow", "Invert.fs"}) {
            auto a = AssetRef::createWithType(AssetRef::ClassEffect);
            a->setName(QString::fromLatin1(n));
            found << a;
        }
        rawAssets_.lockReplaceWithObjectsFromArray(found);
        favorites_.lockRemoveAllObjects();
        loadLib();
    }
    void loadLib() override {}
    // The file frame has its own fuzzer: nothing is written here, so a run is all drops.
    bool saveLib() const override { return true; }
    void madeCurrent() override {}
};

void checkDrop(AssetLibBrowser& browser, DragLibrary& lib, const QByteArray& bytes)
{
    const auto own = lib.assets();
    const int row = 5;   // the first favourite row
    const auto list = browser.rows().value(row).favorite;
    fuzz::check(list != nullptr);
    const auto before = list->lockCreateArrayCopy();
    browser.dropOnRow(row, bytes);
    const auto after = list->lockCreateArrayCopy();
    QSet<const AssetRef*> seen;
    for (const auto& a : after) {
        fuzz::check(own.contains(a));
        fuzz::check(!seen.contains(a.get()));
        seen.insert(a.get());
    }
    for (const auto& a : before)
        fuzz::check(after.contains(a));
    // The fixed rows never take a drop.
    fuzz::check(!browser.dropOnRow(0, bytes));
    fuzz::check(!browser.dropOnRow(4, bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray bytes = fuzz::bytes(data, size);

    // The decoder alone: null or one asset that encodes and decodes as itself.
    if (const auto a = AssetRef::decodeArchive(bytes)) {
        const auto again = AssetRef::decodeArchive(a->encodeArchive());
        fuzz::check(again != nullptr);
        fuzz::check(again->kindName() == a->kindName() && again->uniqueID() == a->uniqueID() &&
                    again->type() == a->type() && again->name() == a->name());
    }
    QMimeData mime;
    mime.setData(QString::fromLatin1(AssetRef::kDragType), bytes);
    (void)AssetRef::assetFromMimeData(&mime);

    DragLibrary lib(QString{});
    lib.loadAssets();
    AssetLibBrowser browser(&lib);
    browser.createNewFavorite();
    checkDrop(browser, lib, bytes);

    // The input's maps with the library's own ids written in.
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(bytes, &error);
    if (error.error == QCborError::NoError && (root.isArray() || root.isMap())) {
        const auto own = lib.assets();
        QCborArray maps = root.isArray() ? root.toArray() : QCborArray{root};
        for (qsizetype i = 0; i < maps.size() && i < 64; ++i) {
            if (!maps.at(i).isMap())
                continue;
            QCborMap m = maps.at(i).toMap();
            m.insert(QStringLiteral("uniqueID"), qint64(own.at(i % own.size())->uniqueID()));
            maps[i] = m;
        }
        checkDrop(browser, lib, QCborValue(maps).toCbor());
    }
    return 0;
}
