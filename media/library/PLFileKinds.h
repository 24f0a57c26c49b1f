#pragma once
// The kinds table: every media kind in its match priority, and the kinds whose behaviour comes
// with their own work (pages, collections, generators, live sources, receivers and their source
// folders), registered now with their type number, kind name and acceptance rule so that stored
// type numbers resolve and paths type correctly. Each is a thin subclass of PLFileKind.
// Threads as PLFile.
#include "media/library/PLFile.h"

// The registered kinds, in priority order (PLFile::initialize registers them).
QList<const PLFileClass*> PLFileKindTable();

// A kind with a fixed type number; a container has a contents array; a virtual kind's nodes
// never stand for a disk file, whatever their path looks like.
template <qint64 TypeNumber, bool Container, bool Virtual>
class PLFileKind : public PLFile {
public:
    static constexpr bool kContainer = Container;
    PLFileKind() { generalInit(); }
    bool isDirectory() const override { return Container; }
    bool isDiskBased() const override { return Virtual ? false : PLFile::isDiskBased(); }

private:
    void generalInit()
    {
        setType(TypeNumber);
        if (Container)
            makeContentsArray();
    }
};

#define MIRX_THIN_FILE_KIND(Name, Type, Container, Virtual)                       \
    class Name : public PLFileKind<PLFile::Type, Container, Virtual> {            \
    public:                                                                       \
        static const PLFileClass& fileClass();                                    \
    }

MIRX_THIN_FILE_KIND(PLMediaPage, typeMediaPage, true, true);
MIRX_THIN_FILE_KIND(PLISFGeneratorFile, typeISFGenerator, false, false);
MIRX_THIN_FILE_KIND(PLNDIClientFile, typeNDIClient, false, true);
MIRX_THIN_FILE_KIND(PLVuoGeneratorFile, typeVuo, false, false);
MIRX_THIN_FILE_KIND(PLTDGeneratorFile, typeTouchDesigner, false, false);
MIRX_THIN_FILE_KIND(PLISFGeneratorManager, typeISFGeneratorManager, true, true);
MIRX_THIN_FILE_KIND(PLPluginReceiverFile, typePluginReceiver, false, true);
MIRX_THIN_FILE_KIND(PLCIGeneratorFile, typeCIGenerator, false, true);
MIRX_THIN_FILE_KIND(PLLiveInputDevice, typeLiveInput, false, true);
MIRX_THIN_FILE_KIND(PLLiveInputManager, typeLiveInputManager, true, true);
MIRX_THIN_FILE_KIND(PLCIGeneratorManager, typeCIGeneratorManager, true, true);
MIRX_THIN_FILE_KIND(PLFileCollection, typeCollection, true, false);
MIRX_THIN_FILE_KIND(PLReceiverFile, typeReceiver, false, true);
MIRX_THIN_FILE_KIND(PLReceiverFileManager, typeReceiverManager, true, true);
MIRX_THIN_FILE_KIND(PLPageController, typePageController, true, true);
MIRX_THIN_FILE_KIND(PLQCSourceManager, typeQCSourceManager, true, true);
MIRX_THIN_FILE_KIND(PLWindowInputFile, typeWindowInput, false, true);
MIRX_THIN_FILE_KIND(PLWindowInputFileManager, typeWindowInputManager, true, true);
MIRX_THIN_FILE_KIND(PLBlackMagicInputFile, typeBlackMagicInput, false, true);
MIRX_THIN_FILE_KIND(PLDisplayInputFile, typeDisplayInput, false, true);
MIRX_THIN_FILE_KIND(PLDisplayInputFileManager, typeDisplayInputManager, true, true);
MIRX_THIN_FILE_KIND(PLNDIClientFileManager, typeNDIClientManager, true, true);
MIRX_THIN_FILE_KIND(PLVuoGeneratorManager, typeVuoGeneratorManager, true, true);
MIRX_THIN_FILE_KIND(PLTDGeneratorManager, typeTDGeneratorManager, true, true);
MIRX_THIN_FILE_KIND(PLSyphonServerFile, typeSyphonServer, false, true);
MIRX_THIN_FILE_KIND(PLSyphonFileManager, typeSyphonManager, true, true);
MIRX_THIN_FILE_KIND(PLPluginReceiverFileManager, typePluginReceiverManager, true, true);

// Registers itself on first use (initialize), not with the table: until then type 42 is unknown.
class PLSynopsisFileManager : public PLFileKind<PLFile::typeSynopsisManager, true, true> {
public:
    static const PLFileClass& fileClass();
    static void initialize();
};

#undef MIRX_THIN_FILE_KIND
