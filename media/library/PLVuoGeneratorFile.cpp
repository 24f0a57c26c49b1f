#include "media/library/PLVuoGeneratorFile.h"

#include "media/library/PLMediaKindSupport.h"
#include "platform/metadata/PLMetadataItem.h"

namespace {

const PLInertGeneratorFile::Settings& vuoSettings()
{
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
    static const PLFileClass c = [] {
        auto k = PLFileClass::make<PLVuoGeneratorFile>(QStringLiteral("PLVuoGeneratorFile"), PLFile::typeVuo,
                                                       QStringLiteral("VUO Generator"));
        k.supportedFileExtensions = {QStringLiteral("vuo")};
        k.canInitWithPath = PLMediaKindSupport::extensionIn(k.supportedFileExtensions);
        k.canInitWithMetadataItem = [accepts = k.canInitWithPath](const PLMetadataItem& item) { return accepts(item.path()); };
        const QStringList kinds = {QStringLiteral("Vuo Composition")};
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemKind"), kinds);
        k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemKind"), kinds);
        return k;
    }();
    return c;
}

PLVuoGeneratorFile::PLVuoGeneratorFile() : PLInertGeneratorFile(vuoSettings()) {}

QString PLVuoGeneratorFile::errorDescription() const
{
    return cannotRunNotice(QStringLiteral("Vuo"), QStringLiteral("compositions"));
}
