// Colour conversion through Little CMS: the embedded profile to lcms's built-in
// sRGB, perceptual intent, 8-bit BGR both ways. The conversion of a profile is
// worked out once and kept in a small cache keyed by the profile's bytes.
//
// Most embedded profiles (Adobe RGB, Display P3, ProPhoto) are matrix-shaper
// profiles: a tone curve per channel and a 3 x 3 matrix to XYZ. For them lcms
// gives the curves and colorants, and the pixels go through tables and one
// matrix here, about three times as fast as lcms's general per-pixel pipeline
// (12 megapixels must convert within the time a picture change allows). Every
// other RGB profile goes through an lcms transform.
#include "imaging/colourprofile.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <lcms2.h>

namespace orv {

namespace {

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* t) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }
};
using TransformPtr = std::unique_ptr<void, TransformDelete>;

struct CurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};

using Matrix = std::array<std::array<double, 3>, 3>;

// Red, green and blue colorants as the columns of the matrix to XYZ (D50).
std::optional<Matrix> Colorants(cmsHPROFILE p) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    Matrix m{};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[c]));
        if (!xyz) return std::nullopt;
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return m;
}

std::optional<Matrix> Inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-12)) return std::nullopt;
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// A matrix-shaper conversion: the source's curves to linear light, the
// source's colorants to XYZ and sRGB's back, sRGB's inverse curve.
struct MatrixShaper {
    static constexpr int kOutSteps = 16384;
    std::array<std::array<float, 256>, 3> toLinear; // red, green, blue
    std::array<std::array<float, 3>, 3> matrix;     // sRGB red, green, blue from source red, green, blue
    std::array<std::array<std::uint8_t, kOutSteps + 1>, 3> fromLinear;

    void Run(std::uint8_t* p, std::size_t pixels) const {
        for (std::size_t i = 0; i < pixels; ++i, p += 3) {
            const float r = toLinear[0][p[2]], g = toLinear[1][p[1]], b = toLinear[2][p[0]];
            for (int c = 0; c < 3; ++c) {
                const float v = matrix[c][0] * r + matrix[c][1] * g + matrix[c][2] * b;
                const int at = int(std::clamp(v, 0.0f, 1.0f) * kOutSteps + 0.5f);
                p[2 - c] = fromLinear[c][std::size_t(at)];
            }
        }
    }
};

// Null when the source is no plain matrix-shaper profile (then lcms converts).
std::unique_ptr<MatrixShaper> BuildMatrixShaper(cmsHPROFILE source, cmsHPROFILE srgb) {
    // A profile with a perceptual table is converted through that table.
    if (!cmsIsMatrixShaper(source) || cmsIsTag(source, cmsSigAToB0Tag)) return nullptr;
    const std::optional<Matrix> from = Colorants(source), to = Colorants(srgb);
    const std::optional<Matrix> back = to ? Inverse(*to) : std::nullopt;
    if (!from || !back) return nullptr;
    auto m = std::make_unique<MatrixShaper>();
    const cmsTagSignature trc[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* in = static_cast<const cmsToneCurve*>(cmsReadTag(source, trc[c]));
        const auto* out = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, trc[c]));
        if (!in || !out) return nullptr;
        const std::unique_ptr<cmsToneCurve, CurveFree> reversed(cmsReverseToneCurve(out));
        if (!reversed) return nullptr;
        for (int v = 0; v < 256; ++v) m->toLinear[c][v] = cmsEvalToneCurveFloat(in, float(v) / 255.0f);
        for (int i = 0; i <= MatrixShaper::kOutSteps; ++i) {
            const float e = cmsEvalToneCurveFloat(reversed.get(), float(i) / MatrixShaper::kOutSteps);
            m->fromLinear[c][i] = std::uint8_t(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f));
        }
        for (int k = 0; k < 3; ++k) {
            double sum = 0;
            for (int j = 0; j < 3; ++j) sum += (*back)[c][j] * (*from)[j][k];
            m->matrix[c][k] = float(sum);
        }
    }
    return m;
}

// One profile's conversion, either way. Safe to run on several threads at
// once (the lcms transform has no one-pixel cache).
struct Conversion {
    std::unique_ptr<MatrixShaper> fast;
    TransformPtr transform;

    void Run(std::uint8_t* bgr, std::size_t pixels) const {
        if (fast)
            fast->Run(bgr, pixels);
        else
            cmsDoTransform(static_cast<cmsHTRANSFORM>(transform.get()), bgr, bgr, cmsUInt32Number(pixels));
    }
};

// True when c leaves every colour of a coarse grid (and every grey) within one
// step: the profile is sRGB or as near to it as 8 bits can tell, and the
// picture is left as decoded.
bool NearIdentity(const Conversion& c) {
    std::vector<std::uint8_t> in;
    constexpr int kSteps[] = {0, 16, 48, 80, 112, 144, 176, 208, 240, 255};
    for (int b : kSteps)
        for (int g : kSteps)
            for (int r : kSteps) in.insert(in.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)});
    for (int v = 0; v < 256; ++v) in.insert(in.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    std::vector<std::uint8_t> out = in;
    c.Run(out.data(), out.size() / 3);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1) return false;
    return true;
}

// Null: the profile needs no conversion (sRGB, not RGB, or unreadable).
std::shared_ptr<const Conversion> BuildConversion(std::span<const std::uint8_t> icc) {
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    auto c = std::make_shared<Conversion>();
    c->fast = BuildMatrixShaper(source.get(), srgb.get());
    if (!c->fast) {
        c->transform.reset(cmsCreateTransform(source.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8, INTENT_PERCEPTUAL,
                                              cmsFLAGS_NOCACHE));
        if (!c->transform) return nullptr;
    }
    if (NearIdentity(*c)) return nullptr;
    return c;
}

// The conversions of the last few profiles, most recent first.
class ConversionCache {
public:
    std::shared_ptr<const Conversion> For(std::span<const std::uint8_t> icc) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (std::ranges::equal(entries_[i].profile, icc)) {
                    std::rotate(entries_.begin(), entries_.begin() + std::ptrdiff_t(i),
                                entries_.begin() + std::ptrdiff_t(i) + 1);
                    return entries_.front().conversion;
                }
        }
        // Built outside the lock: other decoders go on meanwhile. Two threads
        // meeting a new profile at once both build it; the cache keeps one.
        std::shared_ptr<const Conversion> c = BuildConversion(icc);
        std::lock_guard lock(mutex_);
        if (std::none_of(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return std::ranges::equal(e.profile, icc); })) {
            entries_.insert(entries_.begin(), Entry{{icc.begin(), icc.end()}, c});
            if (entries_.size() > kEntries) entries_.pop_back();
        }
        return c;
    }

private:
    static constexpr std::size_t kEntries = 8;
    struct Entry {
        std::vector<std::uint8_t> profile;
        std::shared_ptr<const Conversion> conversion;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

ConversionCache& Cache() {
    static ConversionCache cache;
    return cache;
}

} // namespace

void ConvertToSrgb(Bitmap24& picture, std::span<const std::uint8_t> icc) {
    if (icc.empty() || picture.Empty()) return;
    const std::shared_ptr<const Conversion> c = Cache().For(icc);
    if (!c) return;
    // Rows are packed, so a band of rows is one run of pixels; converted in place.
    ops::ParallelRows(picture.Height, picture.Width, [&](int y0, int y1) {
        c->Run(picture.Row(y0), std::size_t(y1 - y0) * std::size_t(picture.Width));
    });
}

} // namespace orv
