/*
 * Chooses how a Vuo layer takes a file: compositions go to the generator type, text to the text
 * source type, and other types are refused. The base class is built with the shared traits and a
 * holder that has an empty path and the default size. decide() reads only the file, so the same
 * file state gives the same answer whatever was loaded before.
 */
#include "media/players/MediaPlayerVuo.h"

#include "hosts/GeneratorHolder.h"
#include "media/library/PLVuoGeneratorFile.h"
#include "platform/foundation/PLLog.h"

const GeneratorSourceTraits& MediaPlayerVuo::kindTraits()
{
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const GeneratorSourceTraits traits{MediaSourceType::vuo,
                                              QStringLiteral("MediaPlayerVuo"),
                                              QStringLiteral("FPVu"),
                                              QStringLiteral("vuoLclPrestAttrib"),
                                              QStringLiteral("uiBuilderVUO"),
                                              QStringLiteral("VuoUIBuilder"),
                                              true};
    return traits;
}

MediaPlayerVuo::MediaPlayerVuo()
    : MediaPlayerInertGenerator(kindTraits(),
                                VuoCompHolder::createWithFile(QString(), VuoCompHolder::GeneratorType,
                                                              QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight)))
{
}

MediaPlayerVuo::Decision MediaPlayerVuo::decide(const PLFile* file)
{
    // Without a file there is nothing to inspect: the result carries no holder type and the
    // cancelled outcome.
    if (!file)
        return Decision{std::nullopt, LoadOutcome::cancelled};
    switch (file->type()) {
    case PLFile::typeVuo: {
        // Protocols are known only where a runtime read them (0: unknown here, not refused).
        const auto* vuo = dynamic_cast<const PLInertGeneratorFile*>(file);
        const quint64 protocol = vuo ? vuo->protocol() : 0;
        // The protocol is tested as a bit mask, so a composition with the image generator bit
        // passes even when other bits are set. A nonzero value lacking that bit is refused.
        if (protocol != 0 && !(protocol & PLVuoGeneratorFile::kImageGeneratorProtocol)) {
            PLLog("err: vuo composition %s was not generator protocol on %s", qPrintable(file->filePath()),
                  "-[MediaPlayerVuo _loadFile:withAttributes:forLoad:]");
            return Decision{};
        }
        return Decision{VuoCompHolder::GeneratorType};
    }
    case PLFile::typeText: return Decision{VuoCompHolder::TextSourceType};
    default: return refuseType("-[MediaPlayerVuo _loadFile:withAttributes:forLoad:]");
    }
}
