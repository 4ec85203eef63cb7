// The editor's dialogs and panels on a 12-megapixel picture (4000 x 3000),
// on the offscreen platform: opening an effect dialog (the reduced copy and
// the first preview; goal 50 ms), one preview refresh at about 400 x 300
// (16 ms), counting the histogram (25 ms) and drawing the magnifier (4 ms).
#include "benchphoto.h"
#include "processing/histogram.h"
#include "processing/magnifier.h"
#include "processing/ui/effectdialog.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// Built on the first call and kept for the whole run, so all benchmarks here read one picture.
// Callers get a const reference and cannot alter it for the next.
const orv::TPixelImage& Photo() {
    static const orv::TPixelImage photo = [] {
        orv::TPixelImage p;
        p.Picture = orvbench::Photo();
        return p;
    }();
    return photo;
}

// The position in this list is the benchmark argument and also picks the entry of kEdits. A new
// code needs an edit at the same index and a wider DenseRange in both dialog benchmarks.
const char* const kCodes[] = {"RAHM_EINFACH", "RAHM_SOFT",   "RAHM_SCHLAG",   "RAHM_SOFTSCHLAG",
                              "ROT_BEL",      "TRANS_TWIST", "TRANS_LINCOLN", "TRANS_FISHEYE"};

void BM_OpenDialog(benchmark::State& state) {
    const char* code = kCodes[state.range(0)];
    state.SetLabel(code);
    // The dialog is created and destroyed within each iteration, so its teardown counts towards
    // the time as well.
    for (auto _ : state) {
        auto d = orv::CreateEffectDialog(code);
        d->SetPicture(Photo());
        benchmark::DoNotOptimize(d->Preview().Picture.Data.data());
    }
}
BENCHMARK(BM_OpenDialog)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// A parameter that makes each preview do its full work.
struct Edit {
    const char* Key;
    double A, B;
};
// A and B differ in each entry, so every refresh follows a real change of the value.
const Edit kEdits[] = {{"breite", 100, 200}, {"breite", 100, 200}, {"breite", 60, 120}, {"breite", 60, 120},
                       {"winkel", 30, 60},   {"winkel", 180, 360}, {"winkelschritt", 4, 8},
                       {"fuellfarbe", 0xFF, 0xFF00}};

void BM_PreviewRefresh(benchmark::State& state) {
    const int i = static_cast<int>(state.range(0));
    state.SetLabel(kCodes[i]);
    auto d = orv::CreateEffectDialog(kCodes[i]);
    d->SetPicture(Photo());
    bool flip = false;
    for (auto _ : state) {
        // flip turns before it is tested: the first pass sets A, the second B, then A again. For
        // TRANS_TWIST the angle runs 30, 60, 30.
        d->SetFieldValue(kEdits[i].Key, (flip = !flip) ? kEdits[i].A : kEdits[i].B);
        d->RefreshNow();
    }
    state.counters["preview_w"] = d->CleanCopy().Width();
    state.counters["preview_h"] = d->CleanCopy().Height();
}
BENCHMARK(BM_PreviewRefresh)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_HistogramCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orv::CountHistogram(Photo().Picture));
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_HistogramCount)->Unit(benchmark::kMillisecond);

void BM_Magnifier(benchmark::State& state) {
    orv::Bitmap24 target;
    target.SetSize(250, 250);
    int x = 0;
    for (auto _ : state) {
        // 37 shares no factor with the width of 4000, so x visits every column, both edges
        // included, before repeating: after 3996 comes 33.
        x = (x + 37) % orvbench::kPhotoWidth;
        orv::DrawMagnifier(target, Photo().Picture, x, 1500, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(target.Data.data());
    }
}
BENCHMARK(BM_Magnifier)->Arg(150)->Arg(200)->Arg(1600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
