#pragma once
// Where ISF shaders are found: the default shaders installed with the program (resources/ISF),
// then "ISF" in the user folder, the support folder and the installed support folder. Lists are
// of full paths of ".fs" files, sorted by file name ignoring case; a folder that cannot be read
// gives none. A generator list holds shaders without an effect's image input, a filter list
// those with one; a shader whose header cannot be read is in both, so its error can be shown.
// Any thread; reads the files' headers (call it from a loader, never from a render thread).
#include <QString>
#include <QStringList>

namespace ISFShaderFolders {

enum Kind { Generators = 1, Filters = 2 };

QStringList defaultISFs(int kind);
QStringList isfsInDirectory(const QString& folder, int kind);
// The three searched folders after the defaults, in order.
QStringList searchFolders();
// The folders the media library's ISF source list searches after the defaults, in order: "ISF" in
// the given user folder (one trailing "/" dropped), the support folder, the installed support
// folder, and "ISF" in the default user folder. A folder may come twice; its shaders then do too.
QStringList generatorSourceFolders(const QString& userFolder);
// Every candidate, defaults first, in folder order.
QStringList allISFs(int kind);
// The first candidate with that file name ("Blur.fs"); empty when there is none.
QString findShaderNamed(const QString& fileName, int kind);

} // namespace ISFShaderFolders
