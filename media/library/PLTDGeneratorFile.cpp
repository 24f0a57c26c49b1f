#include "media/library/PLTDGeneratorFile.h"

#include "media/library/PLMediaKindSupport.h"
#include "platform/metadata/PLMetadataItem.h"

namespace {

const PLInertGeneratorFile::Settings& tdSettings()
{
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
    static const PLFileClass c = [] {
        auto k = PLFileClass::make<PLTDGeneratorFile>(QStringLiteral("PLTDGeneratorFile"), PLFile::typeTouchDesigner,
                                                      QStringLiteral("TouchDesigner Generator"));
        k.supportedFileExtensions = {QStringLiteral("tox")};
        k.canInitWithPath = PLMediaKindSupport::extensionIn(k.supportedFileExtensions);
        k.canInitWithMetadataItem = [accepts = k.canInitWithPath](const PLMetadataItem& item) { return accepts(item.path()); };
        const QStringList kinds = {QStringLiteral("TouchDesigner Component File")};
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemKind"), kinds);
        k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemKind"), kinds);
        return k;
    }();
    return c;
}

PLTDGeneratorFile::PLTDGeneratorFile() : PLInertGeneratorFile(tdSettings()) {}

QString PLTDGeneratorFile::errorDescription() const
{
    return cannotRunNotice(QStringLiteral("TouchDesigner"), QStringLiteral("components"));
}
