/*
 * Supplies the fixed list of class labels and the answers of an item whose metadata cannot be
 * loaded. The labels are put together from prefixes and endings on first use, and every caller
 * then shares that one list. create() builds an item, lets commonLoad() decide whether it
 * survives, and hands out null when it does not. The value queries read only the item's own
 * fields, so they touch neither the disk nor the label list.
 */
#include "media/library/PLSynopsisMetadataItem.h"

#include "platform/foundation/PLLog.h"

#include <QFileInfo>

namespace {

// Joins the prefix and each ending with one dot and appends in the order given, so "color.key"
// with "blue" becomes "color.key.blue". Nothing checks for duplicates; the caller has to keep the
// labels distinct.
void addLabels(QStringList& out, const char* prefix, std::initializer_list<const char*> endings)
{
    for (const char* e : endings)
        out.append(QLatin1String(prefix) + QLatin1Char('.') + QLatin1String(e));
}

// The order of these calls is the order of the list, so a label's index depends on everything
// before it. Putting one more ending into "color.key" would move "color.saturation.desaturated"
// from index 5 to 6 and shift every later label too. Append or regroup only if no user relies on
// positions.
QStringList makeLabels()
{
    QStringList l;
    addLabels(l, "color.key", {"blue", "green", "luma", "matte", "na"});
    addLabels(l, "color.saturation", {"desaturated", "neutral", "pastel", "saturated"});
    addLabels(l, "color.theory", {"analagous", "complementary", "monochrome"});
    addLabels(l, "color.tones", {"blackwhite", "cool", "warm"});
    // The dot at the end of "eyelevel." belongs to the label, which becomes
    // "shot.angle.eyelevel."; a lookup without it finds nothing.
    addLabels(l, "shot.angle", {"aerial", "eyelevel.", "high", "low", "na"});
    addLabels(l, "shot.focus", {"deep", "out", "shallow", "na"});
    addLabels(l, "shot.framing", {"closeup", "extremecloseup", "extremelong", "long", "medium", "na"});
    addLabels(l, "shot.level", {"level", "tilted", "na"});
    addLabels(l, "shot.lighting", {"hard", "keyhigh", "keylow", "neutral", "silhouette", "soft", "na"});
    // A parent label stands directly before its more specific ones, which is why "shot.location"
    // is spread over three calls: "exterior" here, "interior" after the exterior labels, and "na"
    // at the end.
    addLabels(l, "shot.location", {"exterior"});
    addLabels(l, "shot.location.exterior.nature",
              {"beach", "canyon", "cave", "desert", "forest", "glacier", "lake", "mountains", "ocean", "plains", "polar",
               "river", "sky", "space", "wetlands"});
    addLabels(l, "shot.location.exterior.settlement", {"city", "suburb", "town"});
    // "bridge" comes before the building labels and the other structures after them, so joining
    // the two calls with this prefix would change the order.
    addLabels(l, "shot.location.exterior.structure", {"bridge"});
    addLabels(l, "shot.location.exterior.structure.building",
              {"airport", "autobody", "castle", "hospital", "houseofworship", "library", "mall", "office",
               "residenceapartment", "residencehouse", "residencemansion", "residencemonastery", "residencepalace",
               "restaurant", "school", "skyscraper", "stadium", "stationgas", "stationsubway", "stationtrain", "store",
               "theater", "warehouse"});
    addLabels(l, "shot.location.exterior.structure",
              {"busstop", "farm", "industrial", "park", "parkinglot", "pier", "playground", "port", "road", "ruins",
               "sidewalk", "tunnel"});
    addLabels(l, "shot.location.exterior.structure.vehicle",
              {"airplane", "bicycle", "boat", "bus", "car", "helicopter", "motorcycle", "spacecraft", "train", "truck"});
    addLabels(l, "shot.location", {"interior"});
    addLabels(l, "shot.location.interior.nature", {"cave"});
    addLabels(l, "shot.location.interior.structure.building",
              {"airport", "arena", "auditorium", "autorepairshop", "bar", "barn", "cafe", "cafeteria", "commandcenter",
               "crypt", "dancefloor", "dungeon", "elevator", "factory", "foyer", "gym", "hallway", "hospital",
               "houseofworship", "lobby", "mall", "office", "officecubicle", "openoffice", "prison", "restaurant",
               "roombath", "roombed", "roomclass", "roomcloset", "roomconference", "roomcourt", "roomdining",
               "roomkitchen", "roomkitchencommercial", "roomliving", "roomstudy", "roomthrone", "stage", "stairwell",
               "stationbus", "stationfire", "stationpolice", "stationsubway", "stationtrain", "store", "storeaisle",
               "storecheckout", "warehouse"});
    addLabels(l, "shot.location.interior.structure.vehicle",
              {"airplanecabin", "airplanecockpit", "boat", "bus", "car", "helicopter", "spacecraft", "subway", "train",
               "truck"});
    addLabels(l, "shot.location", {"na"});
    addLabels(l, "shot.subject",
              {"animal", "location", "object", "person", "personbody", "personface", "personfeet", "personhands", "text",
               "na"});
    addLabels(l, "shot.timeofday", {"day", "night", "twilight", "na"});
    addLabels(l, "shot.type", {"master", "overtheshoulder", "portrait", "twoshot", "na"});
    addLabels(l, "texture",
              {"banded", "blotchy", "braided", "bubbly", "bumpy", "chequered", "cobwebbed", "cracked", "crosshatched",
               "crystalline", "dotted", "fibrous", "flecked", "frilly", "gauzy", "grid", "grooved", "honeycombed",
               "interlaced", "knitted", "lacelike", "lined", "marbled", "matted", "meshed", "paisley", "perforated",
               "pitted", "pleated", "porous", "potholed", "scaly", "smeared", "spiralled", "sprinkled", "stained",
               "stratified", "striped", "studded", "swirly", "veined", "waffled", "woven", "wrinkled", "zigzagged"});
    return l;
}

} // namespace

const QStringList& PLSynopsisMetadataItem::cinemaNetClassLabelStringsArray()
{
    // A function-local static is built once, even when several threads arrive together, and the
    // returned reference stays valid until the program's static objects are destroyed.
    static const QStringList labels = makeLabels();
    return labels;
}

std::shared_ptr<PLSynopsisMetadataItem> PLSynopsisMetadataItem::create(const QString& url)
{
    // The constructor is private, so std::make_shared could not reach it; the item is created with
    // new inside this member instead.
    std::shared_ptr<PLSynopsisMetadataItem> item(new PLSynopsisMetadataItem(url));
    if (!item->commonLoad()) {
        PLLog("PLSynopsisMetadataItem : Unable to load metadata - bailing on init");
        return nullptr;
    }
    return item;
}

// create() goes by the returned value alone and does not look at loaded_. As the answer is false,
// each call to create() ends in the log line and null, and so does copy(), which goes through
// create().
bool PLSynopsisMetadataItem::commonLoad()
{
    loaded_ = true;
    return false;
}

QVariant PLSynopsisMetadataItem::probabilityValueForClassLabelString(const QString& label) const
{
    // Null and empty are different here: QString() gives an invalid QVariant, while "" or any
    // other text gives 0.0, whether or not it is in the label list.
    return label.isNull() ? QVariant() : QVariant(0.0);
}

QVariant PLSynopsisMetadataItem::valueForKey(const QString& key) const
{
    if (key == QLatin1String("url"))
        return url_;
    if (key == QLatin1String("loaded"))
        return loaded_;
    // The version leaves as a signed 64-bit number although the field is unsigned, so callers
    // should expect a qint64 in the variant.
    if (key == QLatin1String("metadataVersion"))
        return QVariant::fromValue<qint64>(qint64(metadataVersion_));
    return {};
}

QString PLSynopsisMetadataItem::description() const
{
    // Only the last path component is shown: "/m/analysed.mov" gives "<PLSynopsisMetadataItem
    // analysed.mov>".
    return QStringLiteral("<PLSynopsisMetadataItem %1>").arg(QFileInfo(url_).fileName());
}
