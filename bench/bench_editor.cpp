// The editor's engine on a 12-megapixel picture (4000 x 3000) with two
// objects above it: repainting a 1600 x 900 view at every zoom step (the
// goal is 8 ms), rebuilding the composite (40 ms), and a snapshot after an
// operation on one object (time and the bytes it adds).
#include "benchphoto.h"
#include "processing/viewscale.h"
#include "processing/workimagemodel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 900;

// The photo as background, a 1500 x 1000 object and a second one turned by
// 30 degrees, so that it carries an alpha mask the composite blends.
orv::TWorkImageModel& Work() {
    static orv::TWorkImageModel* work = [] {
        auto* w = new orv::TWorkImageModel;
        orv::TPixelImage photo;
        photo.Picture = orvbench::Photo();
        w->SetBaseImage(photo);
        orv::TPixelImage part;
        part.Picture.SetSize(1500, 1000, 128);
        w->AddObject(part, 300, 200, orv::kLayerPhoto);
        w->AddObject(part, 2000, 1500, orv::kLayerPhoto);
        w->SetCurrentLayer(2);
        w->Apply(*orv::FindOperation("ROT_BEL"), orv::TOpArgs{{0.52359877559829882}});
        w->TakeManualSnapshot();
        return w;
    }();
    return *work;
}

// One repaint of the view at a zoom (percent), scrolled to the picture's
// middle where it is larger than the view.
void BM_RenderView(benchmark::State& state) {
    const int zoom = int(state.range(0));
    const orv::Bitmap24& composite = Work().Composite();
    const int stride = kViewWidth * 4;
    std::vector<std::uint8_t> rows(std::size_t(stride) * kViewHeight);
    const orv::TZoomView view =
        orv::FitZoomView(composite.Width, composite.Height, kViewWidth, kViewHeight, zoom,
                         orv::MaxScroll(composite.Width, kViewWidth, zoom) / 2,
                         orv::MaxScroll(composite.Height, kViewHeight, zoom) / 2);
    for (auto _ : state) {
        orv::RenderZoomed(composite, view, rows.data(), stride, kViewWidth, kViewHeight, 0xFADEDA);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(zoom) + " %");
}
BENCHMARK(BM_RenderView)
    ->Arg(10)->Arg(25)->Arg(33)->Arg(50)->Arg(75)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Arg(1600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Recompose(benchmark::State& state) {
    orv::TWorkImageModel& w = Work();
    for (auto _ : state) {
        w.Recompose();
        benchmark::ClobberMemory();
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_Recompose)->Unit(benchmark::kMillisecond)->UseRealTime();

// A line drawn on the background: the operation and the rebuild of the
// rectangle it touched.
void BM_PaintLine(benchmark::State& state) {
    orv::TWorkImageModel& w = Work();
    w.SetCurrentLayer(0);
    int i = 0;
    for (auto _ : state) {
        const int y = 100 + (i++ % 2000);
        benchmark::DoNotOptimize(w.PaintLine(100, y, 900, y + 50, 0x0000FF, 3));
    }
    w.Restore(1, -1);
}
BENCHMARK(BM_PaintLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// A snapshot after the top object was mirrored: only that object is copied.
void BM_Snapshot(benchmark::State& state) {
    orv::TWorkImageModel& w = Work();
    w.SetCurrentLayer(2);
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (w.UndoList().SnapshotCount() > 20) w.Restore(1, -1); // bounded memory
        w.Apply(*orv::FindOperation("FLIP_H"), {});
        const std::size_t before = w.SnapshotBytes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.TakeManualSnapshot());
        state.PauseTiming();
        added = double(w.SnapshotBytes() - before);
        state.ResumeTiming();
    }
    state.counters["MB"] = added / 1e6;
    state.counters["all_MB"] = double(w.SnapshotBytes()) / 1e6;
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
