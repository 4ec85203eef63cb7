// Colour conversion through Little CMS. One transform per profile (perceptual
// intent, the embedded profile to lcms's built-in sRGB, 8-bit BGR both ways)
// is built once and kept in a small cache keyed by the profile's bytes.
#include "imaging/colourprofile.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <lcms2.h>

namespace orv {

namespace {

struct TransformDeleter {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t));
    }
};
// Null: the profile needs no conversion (sRGB, not RGB, or unreadable).
using TransformPtr = std::shared_ptr<void>;

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

// True when t leaves every colour of a coarse grid (and every grey) within one
// step: the profile is sRGB or as near to it as 8 bits can tell, and the
// picture is left as decoded.
bool NearIdentity(cmsHTRANSFORM t) {
    std::vector<std::uint8_t> in;
    constexpr int kSteps[] = {0, 16, 48, 80, 112, 144, 176, 208, 240, 255};
    for (int b : kSteps)
        for (int g : kSteps)
            for (int r : kSteps) in.insert(in.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)});
    for (int v = 0; v < 256; ++v) in.insert(in.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    std::vector<std::uint8_t> out(in.size());
    cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(in.size() / 3));
    for (std::size_t i = 0; i < in.size(); ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1) return false;
    return true;
}

TransformPtr BuildTransform(std::span<const std::uint8_t> icc) {
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    // No one-pixel cache: the transform is then safe to run on several
    // threads at once.
    TransformPtr t(cmsCreateTransform(source.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8, INTENT_PERCEPTUAL,
                                      cmsFLAGS_NOCACHE),
                   TransformDeleter{});
    if (!t.get() || NearIdentity(static_cast<cmsHTRANSFORM>(t.get()))) return nullptr;
    return t;
}

// The transforms of the last few profiles, most recent first.
class TransformCache {
public:
    TransformPtr For(std::span<const std::uint8_t> icc) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (std::ranges::equal(entries_[i].profile, icc)) {
                    std::rotate(entries_.begin(), entries_.begin() + std::ptrdiff_t(i),
                                entries_.begin() + std::ptrdiff_t(i) + 1);
                    return entries_.front().transform;
                }
        }
        // Built outside the lock: other decoders go on meanwhile. Two threads
        // meeting a new profile at once both build it; the cache keeps one.
        TransformPtr t = BuildTransform(icc);
        std::lock_guard lock(mutex_);
        if (std::none_of(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return std::ranges::equal(e.profile, icc); })) {
            entries_.insert(entries_.begin(), Entry{{icc.begin(), icc.end()}, t});
            if (entries_.size() > kEntries) entries_.pop_back();
        }
        return t;
    }

private:
    static constexpr std::size_t kEntries = 8;
    struct Entry {
        std::vector<std::uint8_t> profile;
        TransformPtr transform;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

TransformCache& Cache() {
    static TransformCache cache;
    return cache;
}

} // namespace

void ConvertToSrgb(Bitmap24& picture, std::span<const std::uint8_t> icc) {
    if (icc.empty() || picture.Empty()) return;
    const TransformPtr t = Cache().For(icc);
    if (!t) return;
    // Rows are packed, so a band of rows is one run of pixels; converted in place.
    ops::ParallelRows(picture.Height, picture.Width, [&](int y0, int y1) {
        std::uint8_t* p = picture.Row(y0);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(t.get()), p, p,
                       cmsUInt32Number(std::int64_t(y1 - y0) * picture.Width));
    });
}

} // namespace orv
