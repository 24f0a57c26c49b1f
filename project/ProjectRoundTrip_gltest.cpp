// The project file with the application's own page list and video inputs: save, open, save gives
// the same file and the same pages of clips, loaded again.
#include "project/ProjectFileManager.h"
#include "project/ProjectParts.h"

#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The first line where two files part, for the failure message.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
        if (la.value(i) != lb.value(i))
            return QStringLiteral("line %1: %2 | %3").arg(i + 1).arg(QString::fromUtf8(la.value(i)), QString::fromUtf8(lb.value(i)));
    return {};
}

// The project file as written, without the media nodes' numbers: those belong to the session (a
// node made again on open gets a new one, and nothing refers to it).
QByteArray withoutMediaNumbers(const QString& path)
{
    QVariantMap root = PLPropertyList::readFile(path).toMap();
    QVariantMap pageList = root.value(QStringLiteral("_projPages")).toMap();
    QVariantList pages = pageList.value(QStringLiteral("contents")).toList();
    for (QVariant& page : pages) {
        QVariantMap p = page.toMap();
        QVariantList grid = p.value(QStringLiteral("contents")).toList();
        for (QVariant& slot : grid) {
            QVariantMap clip = slot.toMap();
            QVariantMap media = clip.value(QStringLiteral("mediaSnap")).toMap();
            if (media.remove(QStringLiteral("uniqueID")) > 0)
                clip.insert(QStringLiteral("mediaSnap"), media);
            slot = clip;
        }
        p.insert(QStringLiteral("contents"), grid);
        page = p;
    }
    pageList.insert(QStringLiteral("contents"), pages);
    root.insert(QStringLiteral("_projPages"), pageList);
    return PLPropertyList::write(root, PLPropertyListFormat::XML);
}

QStringList clipNames(const std::shared_ptr<PLPageController>& pages)
{
    QStringList out;
    for (const auto& page : pages->pages()) {
        out << QStringLiteral("[%1]").arg(page->fileName());
        for (const PLFilePtr& clip : page->contents())
            out << (clip ? clip->fileName() : QStringLiteral("-"));
    }
    return out;
}

} // namespace

TEST(ProjectRoundTrip, PagesAndVideoInputsSurviveSaveAndOpenWithTheSameBytes)
{
    PLFile::initialize();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (const char* name : {"intro.png", "beat.png", "outro.png"})
        ASSERT_TRUE(image.save(root + QLatin1Char('/') + QLatin1String(name)));

    UserDefaults defaults(root + QStringLiteral("/Defaults.plist"));
    ProjectFileManager manager(&defaults);
    // The parts this test's process has: the media library, its pages and the video inputs.
    const ProjectFileManager::Parts app = ProjectParts::application();
    ProjectFileManager::Parts parts;
    parts.pauseMediaLoading = app.pauseMediaLoading;
    parts.resumeMediaLoading = app.resumeMediaLoading;
    parts.drainMediaLoading = app.drainMediaLoading;
    parts.beginBulkFileLoad = app.beginBulkFileLoad;
    parts.endBulkFileLoad = app.endBulkFileLoad;
    parts.pagesRemoveAll = app.pagesRemoveAll;
    parts.pagesSnapshot = app.pagesSnapshot;
    parts.loadPages = app.loadPages;
    parts.videoInputsNewProject = app.videoInputsNewProject;
    parts.videoInputsSnapshot = app.videoInputsSnapshot;
    parts.loadVideoInputs = app.loadVideoInputs;
    manager.setParts(parts);
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest& r) -> PLAlertAnswer {
        ADD_FAILURE() << "alert: " << qPrintable(r.title) << " " << qPrintable(r.message);
        return {};
    });

    manager.newProject();
    const auto pages = PLPageController::defaultController();
    ASSERT_TRUE(pages);
    const auto first = pages->firstPage();
    ASSERT_TRUE(first);
    first->setFileName(QStringLiteral("Openers"));
    PLFileArray clips;
    for (const char* name : {"intro.png", "beat.png"})
        clips.append(PLFileClip::createFileClipWithPath(root + QLatin1Char('/') + QLatin1String(name)));
    first->insertClips(clips, 0);
    const auto second = pages->addNewEmptyPage();
    ASSERT_TRUE(second);
    second->insertClips({PLFileClip::createFileClipWithPath(root + QStringLiteral("/outro.png"))}, 0);
    const QVariantMap inputs{{QStringLiteral("capture"), QVariantList{QStringLiteral("cam")}}};
    ProjVideoInputs::mainInstance()->loadSnapshot(inputs);
    const QStringList shown = clipNames(pages);

    // A clip's snapshot holds what the library learned of its file (the description) once the
    // file has loaded; saves wait for that, so that the files compare. Every clip is one the page
    // keeps loaded (a node kept from before the open still knows its description without loading).
    const auto loaded = [&] {
        qsizetype clipsLoaded = 0;
        for (const auto& page : pages->pages())
            for (const PLFilePtr& clip : page->contents())
                clipsLoaded += !clip->isEmptyFile() && clip->status() >= PLFile::statusLoaded;
        return clipsLoaded == 3
            && QString::fromUtf8(PLPropertyList::write(pages->createSnapshot(), PLPropertyListFormat::XML))
                       .count(QStringLiteral("<key>description</key>")) == 3;
    };
    ASSERT_TRUE(PLWaitFor(loaded, 20s));
    const QString a = root + QStringLiteral("/a.mirx6");
    const QString b = root + QStringLiteral("/b.mirx6");
    ASSERT_TRUE(manager._saveProject(a));
    manager.newProject();
    EXPECT_NE(clipNames(pages), shown);
    // No input entries are left, only the registry's own flags and the machine's screens.
    const auto inputEntries = [] {
        QVariantMap s = ProjVideoInputs::mainInstance()->createSnapshot();
        s.remove(QStringLiteral("RestVidIn"));
        s.remove(QStringLiteral("winsRunning"));
        for (const auto& d : ProjVideoInputs::displayInputs())
            s.remove(d->uniqueID());
        return s;
    };
    EXPECT_TRUE(inputEntries().isEmpty());
    // The closed project's media nodes go once their unloads ran, so that the open makes them
    // again, as a new session does.
    const auto library = PLFileManager::defaultManager();
    ASSERT_TRUE(PLWaitFor([&] { return library->fileUnloadingQueue().operationCount() == 0; }, 20s));
    for (const char* name : {"intro.png", "beat.png", "outro.png"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        if (library->fileExistsAtPath(path))
            library->purgeFileAtPath(path);
        EXPECT_FALSE(library->fileExistsAtPath(path)) << name;
    }

    manager.openPath(a);
    EXPECT_EQ(clipNames(pages), shown);
    EXPECT_EQ(inputEntries(), inputs);
    ASSERT_TRUE(PLWaitFor(loaded, 20s));
    ASSERT_TRUE(manager._saveProject(b));
    const QByteArray saved = withoutMediaNumbers(a), again = withoutMediaNumbers(b);
    EXPECT_EQ(saved.count("<key>mediaSnap</key>"), 3);
    EXPECT_EQ(saved, again) << qPrintable(firstDifference(saved, again));
    const QVariantMap root1 = PLPropertyList::readFile(b).toMap();
    EXPECT_EQ(root1.value(QStringLiteral("pvn")), QVariant(qint64(2)));
    EXPECT_TRUE(root1.value(QStringLiteral("_projPages")).toMap().contains(QStringLiteral("contents")));

    PLFoundationSeams::alertResponder.reset();
    pages->removeAllPages();
    ProjVideoInputs::mainInstance()->newProject();
}
