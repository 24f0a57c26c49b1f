#pragma once
// Named shader functions, as GLSL 4.50 sources. The framework library holds this layer's own
// shaders (the draw-object, copier and sprite shaders); the default library is the
// application's, filled by whoever owns the application's shader sources. Looking a function
// up never compiles: pipelines compile and link on first use, with a context current.
// Any thread.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

enum class PLMTLFunctionType { Vertex, Fragment, Kernel };

class PLMTLFunction {
public:
    PLMTLFunction(QString name, PLMTLFunctionType type, QByteArray source)
        : name_(std::move(name)), type_(type), source_(std::move(source))
    {
    }
    QString name() const { return name_; }
    PLMTLFunctionType functionType() const { return type_; }
    QByteArray source() const { return source_; }

private:
    const QString name_;
    const PLMTLFunctionType type_;
    const QByteArray source_;
};

class PLMTLLibrary {
public:
    static std::shared_ptr<PLMTLLibrary> frameworkLibrary();
    static std::shared_ptr<PLMTLLibrary> defaultLibrary();

    // Replaces a function of the same name.
    void addFunction(const QString& name, PLMTLFunctionType type, const QByteArray& glslSource);
    // nullptr when the library has no function of that name.
    std::shared_ptr<PLMTLFunction> newFunctionWithName(const QString& name) const;
    QStringList functionNames() const;

private:
    mutable std::mutex lock_;
    QHash<QString, std::shared_ptr<PLMTLFunction>> functions_;
};
