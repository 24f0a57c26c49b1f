#pragma once
// The attribute names, query scopes and query notification names of the metadata layer. Stored
// queries, predicates and the media kinds' query fragments name attributes by these strings.
#include <QString>

namespace PLMetadataKeys {

// Attributes of a file.
inline const QString kMDItemPath = QStringLiteral("kMDItemPath");
inline const QString kMDItemFSName = QStringLiteral("kMDItemFSName");
inline const QString kMDItemDisplayName = QStringLiteral("kMDItemDisplayName");
inline const QString kMDItemContentType = QStringLiteral("kMDItemContentType");
inline const QString kMDItemContentTypeTree = QStringLiteral("kMDItemContentTypeTree");   // list
inline const QString kMDItemKind = QStringLiteral("kMDItemKind");   // the content type's description
inline const QString kMDItemFSSize = QStringLiteral("kMDItemFSSize");
inline const QString kMDItemContentCreationDate = QStringLiteral("kMDItemContentCreationDate");
inline const QString kMDItemContentModificationDate = QStringLiteral("kMDItemContentModificationDate");
// Handed to the index by the media library when a file was typed or loaded.
inline const QString kMDItemMirxKind = QStringLiteral("kMDItemMirxKind");   // the media kind's name ("Movie")
inline const QString kMDItemPixelWidth = QStringLiteral("kMDItemPixelWidth");
inline const QString kMDItemPixelHeight = QStringLiteral("kMDItemPixelHeight");
inline const QString kMDItemDurationSeconds = QStringLiteral("kMDItemDurationSeconds");
inline const QString kMDItemKeywords = QStringLiteral("kMDItemKeywords");   // list

// Query scopes besides folder paths: everything the index holds, and the user's home folder.
inline const QString kMDQueryScopeComputer = QStringLiteral("kMDQueryScopeComputer");
inline const QString kMDQueryScopeHome = QStringLiteral("kMDQueryScopeHome");

// Posted by a PLMetadataQuery with itself as object.
inline const QString NSMetadataQueryDidStartGatheringNotification = QStringLiteral("NSMetadataQueryDidStartGatheringNotification");
inline const QString NSMetadataQueryGatheringProgressNotification = QStringLiteral("NSMetadataQueryGatheringProgressNotification");
inline const QString NSMetadataQueryDidFinishGatheringNotification = QStringLiteral("NSMetadataQueryDidFinishGatheringNotification");
inline const QString NSMetadataQueryDidUpdateNotification = QStringLiteral("NSMetadataQueryDidUpdateNotification");
// User-info keys of an update: lists of raw results (attribute maps, see PLMetadataItem).
inline const QString kMDQueryUpdateAddedItems = QStringLiteral("kMDQueryUpdateAddedItems");
inline const QString kMDQueryUpdateChangedItems = QStringLiteral("kMDQueryUpdateChangedItems");
inline const QString kMDQueryUpdateRemovedItems = QStringLiteral("kMDQueryUpdateRemovedItems");

} // namespace PLMetadataKeys
