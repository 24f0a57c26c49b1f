#pragma once
// Additions to plain lists and property-list collections: finding objects by identity, deep
// copies, pairing the x, y and z inputs of compositions, colours from number lists, and merging
// theme colour dictionaries (every colour stored in device RGB). No locks: lists shared between
// threads are MutLockArray / MutLockDict (platform/basics). Pure functions; any thread.
#include "platform/basics/MutLockSupport.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// --- identity (the same object, not an equal one; a null pointer is never found)
inline constexpr qsizetype kNotFound = -1;
template <class T, class P> qsizetype indexOfIdenticalPtr(const QList<T>& list, const P& p)
{
    const void* id = mirx_detail::identityOf(p);
    if (!id)
        return kNotFound;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (mirx_detail::identityOf(list.at(i)) == id)
            return i;
    return kNotFound;
}
template <class T, class P> bool containsIdenticalPtr(const QList<T>& list, const P& p)
{
    return indexOfIdenticalPtr(list, p) != kNotFound;
}
// True when the first such element was removed.
template <class T, class P> bool removeIdenticalPtr(QList<T>& list, const P& p)
{
    const qsizetype i = indexOfIdenticalPtr(list, p);
    if (i == kNotFound)
        return false;
    list.removeAt(i);
    return true;
}

// --- property-list collections
// Appends the dictionary unless an equal one is there already.
void addDictIfNotEqualToContents(QVariantList& list, const QVariantMap& dict);
// Removes, at every depth, the values whose type is `type`; a nested list or dictionary of that
// type goes as a whole. An invalid type does nothing.
void recursivelyRemoveObjectsOfClass(QVariantList& list, QMetaType type);
void recursivelyRemoveObjectsOfClass(QVariantMap& dict, QMetaType type);
// Copies whose nested lists and dictionaries are copies as well.
QVariantList deepMutableCopy(const QVariantList& list);
QVariantMap deepMutableCopy(const QVariantMap& dict);
// Entries of `add` replace those of `into`; dictionaries in both are merged the same way.
void recursivelyAddThisDict(QVariantMap& into, const QVariantMap& add);

// --- point inputs: whether the list holds the y (or z) twin of an x input ("pos_X" -> "pos_Y"
// or "pos_y"), and so on.
bool containsStringDenotingYInputForXInput(const QStringList& keys, const QString& xKey);
bool containsStringDenotingXInputForYInput(const QStringList& keys, const QString& yKey);
bool containsStringDenotingZInputForXInput(const QStringList& keys, const QString& xKey);
bool containsStringDenotingZInputForYInput(const QStringList& keys, const QString& yKey);

// Red, green, blue (and alpha, else 1) from the first numbers of the list, as a device-RGB
// colour; invalid for fewer than three elements.
QColor rgbaColorFromContents(const QVariantList& list);

// --- theme dictionaries
// Merges `add` into `into` key by key: incoming colours become device-RGB colours; a key `into`
// lacks takes the value; an incoming dictionary is merged into the existing one (a non-dictionary
// there is replaced); anything else replaces.
void recursivelyFixColorsWhileAddingThisDict(QVariantMap& into, const QVariantMap& add);
// Stores the value unless it or the key is null (a null value leaves the old one in place).
void safeSetObject(QVariantMap& dict, const QVariant& object, const QString& key);
// Object i under key i; nothing unless both are non-empty and of equal length.
void addObjects(QVariantMap& dict, const QVariantList& objects, const QStringList& keys);
