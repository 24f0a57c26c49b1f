#pragma once
// What the ISF holder tests share: a scratch folder for shader files and a shader cache of its
// own, on a GPU device.
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ISFShaderDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NE(gputest::device(), nullptr) << "OpenGL 4.5 core is not available";
        ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    }
    void TearDown() override { ISFMSLCache::setPrimary(nullptr); }

    // The shader's path in the folder.
    QString write(const char* name, const char* source)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(source);
        return path;
    }

    QTemporaryDir dir;
};
