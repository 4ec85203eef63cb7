// Picture decoding steps that are not codecs themselves: the conversion of an
// embedded colour profile to sRGB on the 12-megapixel photo.
#include "benchphoto.h"
#include "imaging/colourprofile.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace {

// Adobe RGB (1998)'s primaries and white with a 2.2 gamma, as cameras embed it.
std::vector<std::uint8_t> WideGamutProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<std::uint8_t> b(size);
    cmsSaveProfileToMem(h, b.data(), &size);
    cmsCloseProfile(h);
    return b;
}

// In place, picture after picture: the transform (built once, then taken from
// the cache) costs the same whatever the pixels hold.
void BM_ConvertToSrgb(benchmark::State& state) {
    const std::vector<std::uint8_t> icc = WideGamutProfile();
    orv::Bitmap24 picture = orvbench::Photo();
    orv::ConvertToSrgb(picture, icc);
    for (auto _ : state) {
        orv::ConvertToSrgb(picture, icc);
        benchmark::DoNotOptimize(picture.Data.data());
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_ConvertToSrgb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
