/*
 * Describes the TouchDesigner kind to the library and leaves its behaviour to
 * PLInertGeneratorFile, which receives one fixed settings record at construction. The only text
 * made here is the notice that components cannot run.
 */
#include "media/library/PLTDGeneratorFile.h"

namespace {

const PLInertGeneratorFile::Settings& tdSettings()
{
    // The values are matched by position, and several neighbours are plain strings, so a swapped
    // pair would still compile. One record serves all instances.
    static const PLInertGeneratorFile::Settings s{PLFile::typeTouchDesigner,
                                                  PLFile::typeTDGeneratorManager,
                                                  QStringLiteral("/TouchDesignerSources"),
                                                  QStringLiteral("uiBuilderTD"),
                                                  QStringLiteral("tdLclPrestAttrib"),
                                                  QStringLiteral("TouchDesigner"),
                                                  QStringLiteral("PLTDGeneratorFile")};
    return s;
}

} // namespace

const PLFileClass& PLTDGeneratorFile::fileClass()
{
    // Built on the first call and shared afterwards; "tox" is the extension given for this kind.
    static const PLFileClass c =
        makeFileClass<PLTDGeneratorFile>(QStringLiteral("PLTDGeneratorFile"), PLFile::typeTouchDesigner, QStringLiteral("TouchDesigner Generator"),
                          QStringLiteral("tox"), QStringLiteral("TouchDesigner Component File"));
    return c;
}

PLTDGeneratorFile::PLTDGeneratorFile() : PLInertGeneratorFile(tdSettings()) {}

QString PLTDGeneratorFile::errorDescription() const
{
    return cannotRunNotice(QStringLiteral("TouchDesigner"), QStringLiteral("components"));
}
