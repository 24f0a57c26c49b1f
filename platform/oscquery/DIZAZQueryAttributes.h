#pragma once
// The attribute names of the OSCQuery proposal, as the keys of node JSON and of query strings.
#include <QString>

inline const QString kPLOSCQ_ReqAttr_Path = QStringLiteral("FULL_PATH");
inline const QString kPLOSCQ_ReqAttr_Contents = QStringLiteral("CONTENTS");
inline const QString kPLOSCQ_ReqAttr_Type = QStringLiteral("TYPE");
inline const QString kPLOSCQ_ReqAttr_Desc = QStringLiteral("DESCRIPTION");
inline const QString kPLOSCQ_OptAttr_Tags = QStringLiteral("TAGS");
inline const QString kPLOSCQ_OptAttr_Ext_Type = QStringLiteral("EXTENDED_TYPE");
inline const QString kPLOSCQ_OptAttr_Value = QStringLiteral("VALUE");
inline const QString kPLOSCQ_OptAttr_Range = QStringLiteral("RANGE");
inline const QString kPLOSCQ_OptAttr_Range_Min = QStringLiteral("MIN");
inline const QString kPLOSCQ_OptAttr_Range_Max = QStringLiteral("MAX");
inline const QString kPLOSCQ_OptAttr_Range_Vals = QStringLiteral("VALS");
inline const QString kPLOSCQ_OptAttr_Clipmode = QStringLiteral("CLIPMODE");
inline const QString kPLOSCQ_OptAttr_Unit = QStringLiteral("UNIT");
inline const QString kPLOSCQ_OptAttr_Access = QStringLiteral("ACCESS");
inline const QString kPLOSCQ_OptAttr_Critical = QStringLiteral("CRITICAL");

// HOST_INFO: the query and the keys of its reply.
inline const QString kPLOSCQ_HostInfo = QStringLiteral("HOST_INFO");
inline const QString kPLOSCQ_HostInfo_Name = QStringLiteral("NAME");
inline const QString kPLOSCQ_HostInfo_Extensions = QStringLiteral("EXTENSIONS");
inline const QString kPLOSCQ_HostInfo_OSCIP = QStringLiteral("OSC_IP");
inline const QString kPLOSCQ_HostInfo_OSCPort = QStringLiteral("OSC_PORT");
inline const QString kPLOSCQ_HostInfo_OSCTransport = QStringLiteral("OSC_TRANSPORT");
inline const QString kPLOSCQ_HostInfo_WSIP = QStringLiteral("WS_IP");
inline const QString kPLOSCQ_HostInfo_WSPort = QStringLiteral("WS_PORT");

// WebSocket commands and path events: {"COMMAND": …, "DATA": …}.
inline const QString kPLOSCQ_WS_Command = QStringLiteral("COMMAND");
inline const QString kPLOSCQ_WS_Data = QStringLiteral("DATA");
inline const QString kPLOSCQ_WS_Listen = QStringLiteral("LISTEN");
inline const QString kPLOSCQ_WS_Ignore = QStringLiteral("IGNORE");
inline const QString kPLOSCQ_WS_PathChanged = QStringLiteral("PATH_CHANGED");
inline const QString kPLOSCQ_WS_PathAdded = QStringLiteral("PATH_ADDED");
inline const QString kPLOSCQ_WS_PathRemoved = QStringLiteral("PATH_REMOVED");
inline const QString kPLOSCQ_WS_PathRenamed = QStringLiteral("PATH_RENAMED");
inline const QString kPLOSCQ_WS_RenamedOld = QStringLiteral("OLD");
inline const QString kPLOSCQ_WS_RenamedNew = QStringLiteral("NEW");

// The folder of static files a server may serve, and the URL prefix they are reached under.
inline const QString kPLOSCQ_HTMLFolderName = QStringLiteral("oscqueryhtml");
