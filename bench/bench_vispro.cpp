// A visual program of ten steps on a 12-megapixel picture (4000 x 3000): the
// engine's run (what the editor's "Start" does on its worker) against the
// same ten operations applied one after the other as `orvctl edit` applies
// them (TWorkImageModel). The whole commands side by side, with decoding and
// writing: bench/vispro_vs_edit.sh.
#include "benchphoto.h"
#include "processing/operations.h"
#include "processing/workimagemodel.h"
#include "vispro/visprogram.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The ten steps by kind; the kind table gives each one's operation.
const int kSteps[] = {
    orv::kVisOrangeFilter,       orv::kVisHelligkeitPlus25,   orv::kVisObenVergroessern, orv::kVisUntenVergroessern,
    orv::kVisLinksVergroessern,  orv::kVisRechtsVergroessern, orv::kVisEinfacherRahmen,  orv::kVisHelligkeitMinus25,
    orv::kVisHelligkeitPlus50,   orv::kVisHelligkeitMinus50,
};

void BM_VisproTenSteps(benchmark::State& state) {
    orv::TORVInvisibleVisPro program;
    int last = program.AddComponent(orv::kVisStart, 0, 0);
    for (const int kind : kSteps) {
        const int id = program.AddComponent(kind, 0, 0);
        program.Connect(last, 0, id, 0, {}, {});
        last = id;
    }
    const int ende = program.AddComponent(orv::kVisEnde, 0, 0);
    program.Connect(last, 0, ende, 0, {}, {});
    program.SetSourceImage(orvbench::Photo(), 0, QString());
    for (auto _ : state) {
        if (program.Run() != orv::kVisRunComplete) state.SkipWithError("the program did not run through");
        benchmark::DoNotOptimize(program.WorkingImage().Data.data());
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_VisproTenSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditTenSteps(benchmark::State& state) {
    std::vector<std::pair<const orv::TOperation*, orv::TOpArgs>> steps;
    for (const int kind : kSteps) {
        const orv::TVisKind* k = orv::FindVisKind(kind);
        const orv::TOperation* op = orv::FindOperation(k->Operation);
        orv::TOpArgs args = orv::DefaultArgs(*op);
        for (const auto& [key, value] : k->Args) args.Set(key, value);
        steps.emplace_back(op, args);
    }
    orv::TPixelImage photo;
    photo.Picture = orvbench::Photo();
    for (auto _ : state) {
        orv::TWorkImageModel work;
        work.SetBaseImage(photo);
        for (const auto& [op, args] : steps)
            if (work.Apply(*op, args).Result != orv::TOpResult::Done) state.SkipWithError("a step was refused");
        benchmark::ClobberMemory();
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_EditTenSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
