#pragma once
// JSON objects that keep their keys in the order they were inserted, and the writer that turns
// them into compact UTF-8 bytes. QJsonObject sorts its keys; OSCQuery replies list a node's
// attributes in a fixed order (FULL_PATH first, CONTENTS last) that clients and people read.
// Values are plain QJsonValues or nested ordered objects. A copy shares nested objects, which are
// never changed once inserted. Not thread-safe; each reply builds its own.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class PLOrderedJSONObject {
public:
    struct Entry {
        QString key;
        QJsonValue value;                                  // when object is null
        std::shared_ptr<const PLOrderedJSONObject> object;  // a nested ordered object
        bool operator==(const Entry& o) const;
    };

    bool isEmpty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool contains(const QString& key) const { return _find(key) != nullptr; }
    const Entry* entry(const QString& key) const { return _find(key); }
    // The plain value of the key; Undefined when missing or when it holds a nested object.
    QJsonValue value(const QString& key) const;
    // The nested object of the key, or null.
    std::shared_ptr<const PLOrderedJSONObject> object(const QString& key) const;

    // A key already present keeps its place and takes the new value.
    void insert(const QString& key, const QJsonValue& value);
    void insert(const QString& key, PLOrderedJSONObject object);
    void insertEntry(const Entry& e);   // copies another object's entry as it is
    void remove(const QString& key);

    // The same keys in the same order with equal values.
    bool operator==(const PLOrderedJSONObject& o) const { return entries_ == o.entries_; }
    bool operator!=(const PLOrderedJSONObject& o) const { return !(*this == o); }

    // Sorted keys, for callers that want Qt's form.
    QJsonObject toJsonObject() const;

private:
    const Entry* _find(const QString& key) const;
    Entry* _find(const QString& key);
    std::vector<Entry> entries_;
};

class PLOrderedJSONWriter {
public:
    // Compact JSON. Numbers that are whole and exact in a double are written without a fraction;
    // a non-finite number is written as null (JSON has none).
    static QByteArray write(const PLOrderedJSONObject& object);
    static void append(QByteArray& out, const PLOrderedJSONObject& object);
    static void append(QByteArray& out, const QJsonValue& value);
    // A property-list value as QJsonValue::fromVariant would give it, without building that.
    static void appendVariant(QByteArray& out, const QVariant& value);
    static void appendString(QByteArray& out, const QString& s);
    // `before` (unless 0), the key as a string, and ':'.
    static void appendKey(QByteArray& out, char before, const QString& key);
    // Bytes already written as JSON (a separator and a quoted key with its ':'), then the string,
    // in one append.
    static void appendAfter(QByteArray& out, QByteArrayView written, const QString& s);

private:
    static void appendQuoted(QByteArray& out, QByteArrayView before, const QString& s, char after);
};
