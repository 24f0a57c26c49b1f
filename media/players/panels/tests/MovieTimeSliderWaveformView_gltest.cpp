// The time slider shows the movie waveform's image as it changes, and a theme colour that no
// longer matches the image makes the waveform redraw itself in the new colour.
#include "media/players/panels/MovieTimeSliderWaveformView.h"

#include "media/library/PLFile.h"
#include "media/playback/audio/PLMovieWaveformCache.h"
#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "media/players/movie/tests/MovieTimeSliderWaveformTestKit.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

TEST(MovieTimeSliderWaveformView, TheSliderShowsTheWaveformAndItsThemeColour)
{
    UIItemsSetUp::classSetUp();
    QTemporaryDir dir;
    const QString moviePath = dir.filePath(QStringLiteral("m.mov"));
    {
        QFile f(moviePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a movie");
    }
    // The waveform is in the cache, so nothing is decoded.
    MovieWaveformCache cache(dir.filePath(QStringLiteral("cache")));
    const auto cached = PLAudioWaveform::create(2048, 1.0, std::vector<float>(2048, -0.5f), std::vector<float>(2048, 0.5f),
                                                std::vector<float>(2048, 0.25f));
    cache.setWaveformData(cached->dataRepresentation(),
                          MovieWaveformCache::cacheKeyForFilePath(moviePath, MovieTimeSliderWaveform::kBucketCount));

    auto item = SliderUIObject::create();
    MovieTimeSliderWaveform::Settings settings;
    settings.cache = &cache;
    auto waveform = MovieTimeSliderWaveform::create(item, settings);
    const QColor green(0, 200, 0), magenta(200, 0, 200);
    SliderUIObject::setSliderColorDict(wavetest::sliderThemeWith(green));

    auto file = std::make_shared<PLFile>();
    file->setFilePath(moviePath);
    file->setType(PLFile::typeMovie);
    waveform->_updateTimeSliderWaveform(file, wavetest::AudioHolder::make());
    ASSERT_TRUE(PLWaitFor([&] { return !waveform->waveformImage().image.isNull(); }));

    // A view that comes later shows the current image at once.
    auto slider = std::make_unique<PLSliderControl>();
    item->addView(slider.get());
    slider->resize(300, 24);
    ASSERT_TRUE(MovieTimeSliderWaveformView::attach(slider.get(), waveform));
    EXPECT_FALSE(MovieTimeSliderWaveformView::attach(nullptr, waveform));
    EXPECT_EQ(slider->waveformImage(), waveform->waveformImage().image);

    // A new theme colour: painting finds the image stale and the waveform redraws it.
    SliderUIObject::setSliderColorDict(wavetest::sliderThemeWith(magenta));
    const QImage greenImage = slider->waveformImage();
    slider->show();
    ASSERT_TRUE(PLWaitFor([&] {
        slider->setNeedsRender();
        UIItemRenderPass::renderAllNow();
        return waveform->waveformImage().tint == magenta && slider->waveformImage() != greenImage;
    }));
    EXPECT_EQ(slider->waveformImage(), waveform->waveformImage().image);

    // A load clears the slider.
    waveform->resetWaveform();
    ASSERT_TRUE(PLWaitFor([&] { return slider->waveformImage().isNull(); }));

    // Once the slider is gone, the waveform's changes reach nothing.
    item->removeView(slider.get());
    slider.reset();
    waveform->_updateTimeSliderWaveform(file, wavetest::AudioHolder::make());
    ASSERT_TRUE(PLWaitFor([&] { return !waveform->waveformImage().image.isNull(); }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));   // the queued main-thread calls run
    waveform->prepareToBeDeleted();
    SliderUIObject::setSliderColorDict({});
}
