/*
 * Turns theme archives into checked colour families and back. Decoding unarchives with a short
 * list of allowed classes, then hands each known family to ThemeColorStore, which converts the
 * leaves and names those it refuses. The result is handed out only when nothing was refused, so a
 * caller never gets half a theme.
 */
#include "prefs/models/M6ThemeFile.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "ui/controls/models/ThemeColorStore.h"

const QString& M6ThemeFile::errorDomain()
{
    static const QString domain = QStringLiteral("M6ThemeFile");
    return domain;
}

const QStringList& M6ThemeFile::familyKeys()
{
    static const QStringList keys{
        QStringLiteral("buttonColorDict"),      QStringLiteral("inspectorObjectColorDict"),
        QStringLiteral("objectChainColorDict"), QStringLiteral("windowColorDict"),
        QStringLiteral("sliderColorDict"),      QStringLiteral("waveformColorDict"),
        QStringLiteral("levelViewColorDict"),   QStringLiteral("aaColorDict"),
        QStringLiteral("dlColorDict"),          QStringLiteral("mediaBinColorDict"),
        QStringLiteral("stickyColorDict"),      QStringLiteral("controlSurfaceViewColorDict"),
        QStringLiteral("compQuadColorDict"),    QStringLiteral("stepSequencerColorDict"),
    };
    return keys;
}

const QStringList& M6ThemeFile::allowedClasses()
{
    static const QStringList classes{QStringLiteral("NSColor"), QStringLiteral("NSFont"), QStringLiteral("NSColorSpace")};
    return classes;
}

std::optional<QVariantMap> M6ThemeFile::decode(const QByteArray& data, PLError* error)
{
    // Fills in the error only when the caller passed one, and gives the empty result to return.
    auto fail = [error](ErrorCode code, const QString& text, QVariantMap info = {}) -> std::optional<QVariantMap> {
        if (error)
            *error = PLError(errorDomain(), code, text, std::move(info));
        return std::nullopt;
    };
    PLError archiveError;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data, &archiveError, allowedClasses());
    if (!root.isValid())
        return fail(ErrorUnreadable, archiveError.localizedDescription());
    if (root.typeId() != QMetaType::QVariantMap)
        return fail(ErrorNotAFamilyDict, QStringLiteral("theme data is not a dictionary"));

    const QVariantMap stored = root.toMap();
    QVariantMap out;
    QStringList refused;
    // Going by the known keys drops foreign ones. A missing family is no error: an archive without
    // "stepSequencerColorDict" decodes, and M6ThemeStore fills that family from the waveform
    // colours.
    for (const QString& key : familyKeys()) {
        const auto it = stored.constFind(key);
        if (it == stored.cend())
            continue;
        if (it.value().typeId() != QMetaType::QVariantMap)
            return fail(ErrorNotAFamilyDict, QStringLiteral("\"%1\" is not a dictionary").arg(key));
        QVariantMap family;
        QStringList bad;
        // Refused leaves are gathered across the families, each path led by its family key as in
        // "windowColorDict/...", so one error lists them together. A family that is no dictionary
        // ends the decoding at once.
        ThemeColorStore::mergeStoredColors(family, it.value().toMap(), &bad);
        for (const QString& path : bad)
            refused.append(key + QLatin1Char('/') + path);
        out.insert(key, family);
    }
    if (!refused.isEmpty())
        return fail(ErrorBadValue, QStringLiteral("theme values that are not colours, fonts or numbers"),
                    {{QStringLiteral("paths"), refused}});
    return out;
}

QByteArray M6ThemeFile::encode(const QVariantMap& families)
{
    return ThemeColorStore::archivedColors(families);
}

bool M6ThemeFile::isAcceptableTitle(const QString& title)
{
    // Dots inside a title are fine: "a.b" passes, ".b" and "a/b" don't.
    if (title.isEmpty() || title.startsWith(QLatin1Char('.')) || title.contains(QLatin1Char('/')))
        return false;
    for (const QChar c : title) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
