#pragma once
// The composition files of the plugins folders (QC ".qtz", Vuo ".vuo", TouchDesigner ".tox"),
// by shown name, as the plus menu lists them and the list makes plugins from them.
//
// Threads: rescan on main (it reads the TouchDesigner cache); the look-ups on any thread, under
// the lists' own lock.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <mutex>

// A plugin file found on disk: its shown name and its location.
class NamedURL {
public:
    static NamedURL createWithName(const QString& name, const QUrl& url) { return NamedURL(name, url); }
    NamedURL() = default;
    NamedURL(const QString& name, const QUrl& url) : name_(name), url_(url) {}
    QString description() const;   // "<NamedURL %@/%@>"
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QUrl url() const { return url_; }
    void setUrl(const QUrl& url) { url_ = url; }

private:
    QString name_;
    QUrl url_;
};

class PluginFileLists {
public:
    enum Kind { QCKind, VuoKind, TDKind };
    static constexpr int kKindCount = 3;
    // The plugin class that makes a plugin from a file of the kind.
    static QString pluginClassForKind(Kind kind);

    // Replaces the three lists with what `folders` hold now, in folder order, and logs them.
    void rescan(const QStringList& folders);
    QList<NamedURL> names(Kind kind) const;
    // The file of that shown name: the exact name first, else the first one equal in
    // decomposed form; empty when none.
    QString pathForName(Kind kind, const QString& name) const;

    // "a/b/name.ext" -> "name".
    static QString fileNameWithoutExtension(const QString& path);

private:
    static QList<NamedURL> scan(Kind kind, const QStringList& folders);

    mutable std::mutex lock_;
    QList<NamedURL> lists_[kKindCount];
};
