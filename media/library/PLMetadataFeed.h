#pragma once
// What the media library hands the metadata index (platform/metadata/PLMetadataIndex): the kind
// of every file a crawl types, named by the kinds' own predicates over the file's record (no
// disk access), and what a kind learnt when it loaded a file: dimensions, duration, keywords.
// Any thread.
#include <QString>
#include <QVariantMap>

class PLFile;

namespace PLMetadataFeed {

// Sets the index's kind seam; once, any later call does nothing. The search kind's class set-up
// calls it.
void install();
// Hands what a load learnt of a disk file to the index (nothing for other nodes, or for files
// the index does not hold). Called on the loading thread when a load succeeded.
void noteFileLoaded(PLFile& file);
// The name of the first registered kind whose kind predicate accepts the record; null for none.
QString kindForRecord(const QVariantMap& record);
// The values the index keeps for a loaded node (kind, and for the kinds that measure them size,
// duration and the "keywords" attribute); empty for a node that is not a loaded disk file.
QVariantMap valuesForLoadedFile(PLFile& file);

} // namespace PLMetadataFeed
