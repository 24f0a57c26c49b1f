/*
 * Supplies the constants that turn the generic inert generator node into the node of a Vuo
 * composition. The base class gets its settings, the file class its type, extension and names, and
 * the notice its wording.
 */
#include "media/library/PLVuoGeneratorFile.h"

namespace {

const PLInertGeneratorFile::Settings& vuoSettings()
{
    // Positional, so the order must follow the fields of Settings. Built on the first call, and
    // the constructor hands the same object to each node.
    static const PLInertGeneratorFile::Settings s{PLFile::typeVuo,
                                                  PLFile::typeVuoGeneratorManager,
                                                  QStringLiteral("/VuoSources"),
                                                  QStringLiteral("uiBuilderVUO"),
                                                  QStringLiteral("vuoLclPrestAttrib"),
                                                  QStringLiteral("Vuo"),
                                                  QStringLiteral("PLVuoGeneratorFile")};
    return s;
}

} // namespace

const PLFileClass& PLVuoGeneratorFile::fileClass()
{
    static const PLFileClass c =
        makeFileClass<PLVuoGeneratorFile>(QStringLiteral("PLVuoGeneratorFile"), PLFile::typeVuo, QStringLiteral("VUO Generator"),
                          QStringLiteral("vuo"), QStringLiteral("Vuo Composition"));
    return c;
}

PLVuoGeneratorFile::PLVuoGeneratorFile() : PLInertGeneratorFile(vuoSettings()) {}

QString PLVuoGeneratorFile::errorDescription() const
{
    return cannotRunNotice(QStringLiteral("Vuo"), QStringLiteral("compositions"));
}
