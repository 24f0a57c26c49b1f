/*
 * Chooses how a TouchDesigner layer takes a file: as a generator, as a text source or not at all.
 * The constructor gives the base class the shared traits and a holder with an empty path at the
 * default size, so a holder exists before any file is decided on. decide() then answers from the
 * file's type and, for components, its protocol; it only returns a Decision and leaves the holder
 * untouched.
 */
#include "media/players/MediaPlayerTD.h"

#include "hosts/GeneratorHolder.h"
#include "media/library/PLTDGeneratorFile.h"
#include "platform/foundation/PLLog.h"

const GeneratorSourceTraits& MediaPlayerTD::kindTraits()
{
    // The preset type string is the Vuo player's: there is none of its own.
    static const GeneratorSourceTraits traits{MediaSourceType::touchDesigner,
                                              QStringLiteral("MediaPlayerTD"),
                                              QStringLiteral("FPVu"),
                                              QStringLiteral("tdLclPrestAttrib"),
                                              QStringLiteral("uiBuilderTD"),
                                              QStringLiteral("TDUIBuilder"),
                                              true};
    return traits;
}

MediaPlayerTD::MediaPlayerTD()
    : MediaPlayerInertGenerator(kindTraits(),
                                TDCompHolder::createWithFile(QString(), TDCompHolder::GeneratorType,
                                                             QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight)))
{
}

MediaPlayerTD::Decision MediaPlayerTD::decide(const PLFile* file)
{
    // No file is a cancelled load with no holder type, and the check must precede the file->type()
    // call below.
    if (!file)
        return Decision{std::nullopt, LoadOutcome::cancelled};
    switch (file->type()) {
    case PLFile::typeTouchDesigner: {
        // Without TouchEngine nothing tells a generator (0 is unknown here, not refused).
        const auto* td = dynamic_cast<const PLInertGeneratorFile*>(file);
        // A file of this type that is not a PLInertGeneratorFile also yields 0, so it is accepted
        // like one whose protocol is unknown.
        const quint64 protocol = td ? td->protocol() : 0;
        // The known protocol must equal the generator value exactly; any other nonzero value is
        // refused.
        if (protocol != 0 && protocol != PLTDGeneratorFile::kGeneratorProtocol) {
            PLLog("ERR: TD comp %s was not a generator in %s", qPrintable(file->filePath()),
                  "-[MediaPlayerTD _loadFile:withAttributes:forLoad:]");
            return Decision{};
        }
        return Decision{TDCompHolder::GeneratorType};
    }
    case PLFile::typeText: return Decision{TDCompHolder::TextSourceType};
    default: return refuseType("-[MediaPlayerTD _loadFile:withAttributes:forLoad:]");
    }
}
