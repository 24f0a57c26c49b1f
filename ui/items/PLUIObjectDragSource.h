#pragma once
// What a drag that starts on a UI item carries as a data source: receiver snapshots keyed by
// receiver class name, each one's "src" what the item publishes; and whether a drag from the item
// is under way. Threads: any; one leaf lock.
#include <QString>
#include <QVariantMap>

#include <mutex>

class PLUIObjectDragSource {
public:
    // Null snapshot or empty key: nothing.
    void set(const QVariantMap& snapshot, const QString& key);
    void clear();
    QVariantMap snapshots() const;
    bool any() const;
    void setActing(bool acting);
    bool acting() const;

private:
    mutable std::mutex lock_;
    QVariantMap snapshots_;
    bool acting_ = false;
};
