#include "processing/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orv {

namespace {

// A count held in a single-precision cell incremented by 1 per pair: exact up
// to 2^24, where adding 1 rounds back to 2^24 (ties go to the even value).
float SingleCount(std::uint64_t n) {
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 24;
    return static_cast<float>(std::min(n, kLimit));
}

// One accumulation step of a single-precision sum: the term is formed at
// double precision and the sum is rounded to single once per step.
inline float Accumulate(float sum, double term) { return static_cast<float>(static_cast<double>(sum) + term); }

inline std::int32_t Scaled(float sum, float factor) { return static_cast<std::int32_t>(sum * factor); }

// The eight statistics of one N x N matrix of counts, before the final scaling.
std::array<std::int32_t, 8> Statistics(const std::uint64_t* counts, int n) {
    float m[256];
    const int cells = n * n;
    for (int k = 0; k < cells; ++k) m[k] = SingleCount(counts[k]);

    float s = 0.0f;
    for (int k = 0; k < cells; ++k) s += m[k];
    if (s == 0.0f) throw std::domain_error("Texturvektor: keine Pixelpaare (Division durch Null)");
    for (int k = 0; k < cells; ++k) m[k] = m[k] / s;

    std::array<std::int32_t, 8> v{};
    float largest = 0.0f;
    for (int k = 0; k < cells; ++k)
        if (m[k] > largest) {
            largest = m[k];
            v[0] = k;
        }

    float contrast = 0.0f, third = 0.0f, inverse = 0.0f, absolute = 0.0f;
    float homogeneity = 0.0f, entropy = 0.0f, energy = 0.0f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double p = m[i * n + j];
            const int d = i - j;
            const double d2 = static_cast<double>(d) * d;
            contrast = Accumulate(contrast, d2 * p);
            third = Accumulate(third, d2 * d * p);
            if (i != j) inverse = Accumulate(inverse, p / d2);
            absolute = Accumulate(absolute, std::abs(d) * p);
            homogeneity = Accumulate(homogeneity, p / (1.0 + d2));
            if (p != 0.0) entropy = Accumulate(entropy, p * std::log(p));
            energy = Accumulate(energy, p * p);
        }
    v[1] = Scaled(contrast, 16384.0f);
    v[2] = Scaled(third, 16384.0f);
    v[3] = Scaled(inverse, 16384.0f);
    v[4] = Scaled(absolute, 16384.0f);
    v[5] = Scaled(homogeneity, 16384.0f);
    v[6] = Scaled(entropy, -16384.0f);
    v[7] = Scaled(energy, -16384.0f);
    return v;
}

} // namespace

void TTexturePairCounter::Reset() {
    std::memset(grey_, 0, sizeof grey_);
    std::memset(colour_, 0, sizeof colour_);
    std::memset(greyTotal_, 0, sizeof greyTotal_);
    std::memset(colourTotal_, 0, sizeof colourTotal_);
    pending_ = 0;
}

void TTexturePairCounter::Flush() {
    for (int k = 0; k < 256; ++k) greyTotal_[k] += std::uint64_t(grey_[0][k]) + grey_[1][k];
    for (int k = 0; k < 4096; ++k) colourTotal_[k] += std::uint64_t(colour_[0][k]) + colour_[1][k];
    std::memset(grey_, 0, sizeof grey_);
    std::memset(colour_, 0, sizeof colour_);
    pending_ = 0;
}

namespace {

// Grey level ((b + g + r) div 3) shr 4 and colour code (red level << 4 |
// green level << 2 | blue level) of each of `width` pixels. The grey level
// is (sum * 683) shr 15, which equals sum div 48 for every sum up to 765; in
// this form the loop becomes vector code, and on processors that have AVX2
// or AVX-512 (x86-64-v4: its byte permutes take the three colours of a pixel
// apart in half the time) a version for them is chosen when the program
// starts.
#if defined(__x86_64__)
[[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#endif
void RowLevels(const std::uint8_t* __restrict p, int width, std::uint8_t* __restrict grey, std::uint8_t* __restrict code) {
    for (int x = 0; x < width; ++x) {
        const unsigned b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
        grey[x] = static_cast<std::uint8_t>(((b + g + r) * 683u) >> 15);
        code[x] = static_cast<std::uint8_t>(((r >> 6) << 4) | ((g >> 6) << 2) | (b >> 6));
    }
}

} // namespace

void TTexturePairCounter::AddRows(const std::uint8_t* first, int width, int rows) {
    if (width < 2 || rows < 1) return;
    constexpr std::uint64_t kCounterLimit = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t pairsPerRow = static_cast<std::uint64_t>(width) - 1;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // A row is taken in pieces whose levels stay in the first-level cache;
    // grey[0] and code[0] hold the last pixel of the piece before.
    constexpr int kPiece = 1024;
    std::uint8_t grey[kPiece + 1], code[kPiece + 1];
    for (int y = 0; y < rows; ++y) {
        if (pending_ + pairsPerRow > kCounterLimit) Flush();
        const std::uint8_t* row = first + static_cast<std::size_t>(y) * rowBytes;
        RowLevels(row, 1, grey, code);
        for (int x0 = 1; x0 < width; x0 += kPiece) {
            const int n = std::min(kPiece, width - x0);
            RowLevels(row + static_cast<std::size_t>(x0) * 3, n, grey + 1, code + 1);
            int k = 0;
            for (; k + 1 < n; k += 2) {
                ++grey_[0][(grey[k] << 4) | grey[k + 1]];
                ++colour_[0][(code[k] << 6) | code[k + 1]];
                ++grey_[1][(grey[k + 1] << 4) | grey[k + 2]];
                ++colour_[1][(code[k + 1] << 6) | code[k + 2]];
            }
            if (k < n) {
                ++grey_[0][(grey[k] << 4) | grey[k + 1]];
                ++colour_[0][(code[k] << 6) | code[k + 1]];
            }
            grey[0] = grey[n];
            code[0] = code[n];
        }
        pending_ += pairsPerRow;
    }
}

TTextureCounts TTexturePairCounter::Counts() {
    Flush();
    TTextureCounts result;
    std::copy(std::begin(greyTotal_), std::end(greyTotal_), result.Grey.begin());
    for (unsigned k = 0; k < 4096; ++k) {
        const std::uint64_t n = colourTotal_[k];
        if (!n) continue;
        const unsigned a = k >> 6;
        const unsigned b = k & 63;
        result.Red[((a >> 4) << 2) | (b >> 4)] += n;
        result.Green[(((a >> 2) & 3) << 2) | ((b >> 2) & 3)] += n;
        result.Blue[((a & 3) << 2) | (b & 3)] += n;
    }
    return result;
}

TTextureCounts CountTexturePairs(const Bitmap24& picture) {
    if (picture.Width < 2 || picture.Height < 1) return {};
    TTexturePairCounter counter;
    counter.AddRows(picture.Row(0), picture.Width, picture.Height);
    return counter.Counts();
}

TTextureVector TextureVectorFromCounts(const TTextureCounts& counts) {
    const std::array<std::int32_t, 8> grey = Statistics(counts.Grey.data(), 16);
    const std::array<std::int32_t, 8> red = Statistics(counts.Red.data(), 4);
    const std::array<std::int32_t, 8> green = Statistics(counts.Green.data(), 4);
    const std::array<std::int32_t, 8> blue = Statistics(counts.Blue.data(), 4);

    TTextureVector t{};
    t[0] = grey[0] * 128;
    t[1] = grey[1];
    t[2] = (grey[2] + 32768) / 2;
    t[3] = grey[3] * 4;
    t[4] = grey[4] * 2;
    t[5] = grey[5] * 2;
    t[6] = grey[6] / 2;
    t[7] = -grey[7] * 8;

    t[8] = red[0] * 2048;
    t[9] = red[1] * 8;
    t[10] = (red[2] + 256) * 64;
    t[11] = red[3] * 8;
    t[12] = red[4] * 8;
    t[13] = red[5] * 2;
    t[14] = red[6];
    t[15] = -red[7] * 2;

    // Green and blue take 2024 (not 2048) for the largest cell; stored
    // vectors depend on it.
    t[16] = green[0] * 2024;
    t[17] = green[1] * 8;
    t[18] = (green[2] + 512) * 64;
    t[19] = green[3] * 16;
    t[20] = green[4] * 16;
    t[21] = green[5] * 2;
    t[22] = green[6];
    t[23] = -green[7] * 2;

    t[24] = blue[0] * 2024;
    t[25] = blue[1] * 8;
    t[26] = (blue[2] + 512) * 8;
    t[27] = blue[3] * 16;
    t[28] = blue[4] * 16;
    t[29] = blue[5] * 2;
    t[30] = blue[6];
    t[31] = -blue[7] * 2;
    return t;
}

TTextureVector ComputeTextureVector(const Bitmap24& picture) {
    if (picture.Empty()) throw std::domain_error("Texturvektor: leeres Bild");
    return TextureVectorFromCounts(CountTexturePairs(picture));
}

} // namespace orv
