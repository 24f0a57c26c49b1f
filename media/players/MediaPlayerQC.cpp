/*
 * Turns a file's type into the holder type that plays it and gives the inert base its traits,
 * notice and attribute rules. On a load the base asks decide first, and a refusal ends the load as
 * failed. An accepted type is set on the holder, and from then on the notice follows it.
 */
#include "media/players/MediaPlayerQC.h"

#include "hosts/GeneratorHolder.h"

const GeneratorSourceTraits& MediaPlayerQC::kindTraits()
{
    static const GeneratorSourceTraits traits{MediaSourceType::quartzComposer,
                                              QStringLiteral("MediaPlayerQC"),
                                              QStringLiteral("FPQC"),
                                              QStringLiteral("kPLMediaPlayerQCLocalPresetItemAttribute"),
                                              QStringLiteral("uiBuilderQC"),
                                              QStringLiteral("QCUIBuilder"),
                                              true};
    return traits;
}

MediaPlayerQC::MediaPlayerQC()
    : MediaPlayerInertGenerator(kindTraits(),
                                QCCompHolder::createWithFile(QString(), QCCompHolder::GeneratorType,
                                                             QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight)))
{
}

QString MediaPlayerQC::notice() const
{
    const auto holder = filterHolder();
    return QCCompHolder::notice(holder ? holder->type() : QCCompHolder::GeneratorType);
}

MediaPlayerQC::Decision MediaPlayerQC::decide(const PLFile* file)
{
    // A null file counts as typeNone and is refused like an unknown type.
    switch (file ? file->type() : PLFile::typeNone) {
    case PLFile::typeQC: return Decision{QCCompHolder::GeneratorType};
    case PLFile::typeText: return Decision{QCCompHolder::TextSourceType};
    case PLFile::typeImage: return Decision{QCCompHolder::ImageSourceType};
    default: return refuseType("-[MediaPlayerQC _loadFile:withAttributes:forLoad:]");
    }
}

QStringList MediaPlayerQC::refusedWhileApplying() const
{
    // Extends the base's list by the image style, because images are played here too.
    return {QStringLiteral("TXTStyleControl"), QStringLiteral("IMGStyleControl")};
}

bool MediaPlayerQC::listsUIBuilderGroup() const
{
    const auto holder = filterHolder();
    if (!holder)
        return false;
    // Existing items settle it; otherwise values kept in the holder or in the attributes are
    // enough.
    if (const auto b = holder->uiBuilder(); b && !b->itemArray().isEmpty())
        return true;
    return !holder->createUISnapshot().isEmpty() || keptAttribute(kindTraits().uiBuilderAttributeKey).isValid();
}
