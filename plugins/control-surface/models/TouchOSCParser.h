#pragma once
// Reads a TouchOSC layout into a layout description: a plain dictionary listing the layout's pages and,
// for each, the controls a control surface can rebuild (name, frame in grid cells, OSC address,
// label, range and the kind's extras). ".tosc" files (any case) are one zlib stream of XML; every
// other file is read as a zip of XML. Everything happens in memory: nothing is unpacked to disk.
//
// The files come from outside, so nothing in them is trusted: the inflated text and a zip entry
// stop at kMaxXMLBytes, a zip at kMaxZipEntries entries, "..", absolute and link entries are never
// read, grid counts are held to kMaxSide a side and kMaxCells in all, GROUP nesting to
// kMaxGroupDepth, a page to kMaxControlsPerPage controls, and numbers that are NaN or infinite
// count as missing. No state; any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class TouchOSCParser {
public:
    static constexpr const char* kErrorDomain = "TouchOSCParserErrorDomain";
    static constexpr qint64 kMaxXMLBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kMaxZipEntries = 10000;
    static constexpr int kMaxSide = 64;
    static constexpr int kMaxCells = 1024;
    static constexpr int kMaxGroupDepth = 64;
    static constexpr int kMaxControlsPerPage = 4096;
    static constexpr int kLayoutVersion = 3;

    // The whole job: the layout description, or the error (domain kErrorDomain) when it fails.
    static std::optional<QVariantMap> parseLayoutAtPath(const QString& path, PLError* error = nullptr);

    // The steps, on bytes already read (the fuzzer and the tests start here).
    static std::optional<QByteArray> inflateZlibData(const QByteArray& data, PLError* error = nullptr);
    static std::optional<QVariantMap> buildLayoutFromV5InflatedXMLData(const QByteArray& xml, const QString& sourceName,
                                                                     PLError* error = nullptr);
    static std::optional<QVariantMap> buildLayoutFromZipData(const QByteArray& zip, PLError* error = nullptr);
    static std::optional<QVariantMap> buildLayoutFromLayoutXMLData(const QByteArray& xml, PLError* error = nullptr);

    TouchOSCParser() = delete;
};

// The layout description's keys and kind constants: each text is its own name.
namespace TouchOSCLayout {
inline const QString kVersion = QStringLiteral("kCSImportTouchOSCLayoutVersion");
inline const QString kPages = QStringLiteral("kCSImportTouchOSCLayoutPages");
inline const QString kPageName = QStringLiteral("kCSImportTouchOSCPageName");
inline const QString kPageOSCAddress = QStringLiteral("kCSImportTouchOSCPageOSCAddress");
inline const QString kPageItems = QStringLiteral("kCSImportTouchOSCPageItems");
inline const QString kItemType = QStringLiteral("kCSImportTouchOSCItemType");
inline const QString kItemName = QStringLiteral("kCSImportTouchOSCItemName");
inline const QString kItemFrame = QStringLiteral("kCSImportTouchOSCItemFrame");
inline const QString kItemLabel = QStringLiteral("kCSImportTouchOSCItemLabel");
inline const QString kItemOSCAddress = QStringLiteral("kCSImportTouchOSCItemOSCAddress");
inline const QString kItemMinRange = QStringLiteral("kCSImportTouchOSCItemMinRange");
inline const QString kItemMaxRange = QStringLiteral("kCSImportTouchOSCItemMaxRange");
inline const QString kItemEncoder = QStringLiteral("kCSImportTouchOSCItemEncoder");
inline const QString kItemRotary = QStringLiteral("kCSImportTouchOSCItemRotary");
inline const QString kItemOrientation = QStringLiteral("kCSImportTouchOSCItemOrientation");
inline const QString kItemColumns = QStringLiteral("kCSImportTouchOSCItemColumns");
inline const QString kItemRows = QStringLiteral("kCSImportTouchOSCItemRows");
inline const QString kItemExclusive = QStringLiteral("kCSImportTouchOSCItemExclusive");
inline const QString kItemSliderCount = QStringLiteral("kCSImportTouchOSCItemSliderCount");
inline const QString kItemCentered = QStringLiteral("kCSImportTouchOSCItemCentered");
inline const QString kItemGridNaming = QStringLiteral("kCSImportTouchOSCItemGridNaming");
inline const QString kItemPopUpItemCount = QStringLiteral("kCSImportTouchOSCItemPopUpItemCount");
inline const QString kTypeButton = QStringLiteral("kCSImportTouchOSCItemType_Button");
inline const QString kTypeSlider = QStringLiteral("kCSImportTouchOSCItemType_Slider");
inline const QString kTypeXYPad = QStringLiteral("kCSImportTouchOSCItemType_XYPad");
inline const QString kTypeMultiButton = QStringLiteral("kCSImportTouchOSCItemType_MultiButton");
inline const QString kTypeMultiSlider = QStringLiteral("kCSImportTouchOSCItemType_MultiSlider");
inline const QString kTypePopUpButton = QStringLiteral("kCSImportTouchOSCItemType_PopUpButton");
}   // namespace TouchOSCLayout
