/*
 * Checks the 32-value texture vector of a picture against a slow reference that follows the
 * definition step by step. The reference converts one copy of the picture per group, counts
 * horizontally neighbouring level pairs in a float matrix, derives eight statistics from it and
 * scales them to integers. Hand-computed pictures pin both versions, generated ones compare them
 * with each other, and further tests cover counting in bands, saturated cells and pictures without
 * pairs. Comparisons are exact, so the rounding order in the reference is part of what is tested
 * and must not be rearranged.
 */
#include "processing/texture.h"

#include "processing/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orv;

namespace {

// ---------------------------------------------------------------------------
// Step-by-step reference: four copies of the picture, each converted with the
// pixel routines, a single-precision matrix incremented pair by pair, the
// statistics summed cell by cell. The fast one-pass version must give the same
// 32 values.

std::vector<float> RefMatrix(const Bitmap24& c, int n, int shift) {
    // Cells are indexed as first level times n plus second level, so direction matters: (0, 3) and
    // (3, 0) are different cells. With n = 16 the shift is 4 and with n = 4 it is 6, which turns
    // 255 into 15 or 3 and keeps the index below n * n.
    std::vector<float> m(static_cast<std::size_t>(n * n), 0.0f);
    // Pairs stay within a row, so a width of w gives w - 1 pairs per row and a one-column picture
    // gives none.
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x + 1 < c.Width; ++x) {
            // Only the first byte of each pixel is read, so the picture must already be grey when
            // it gets here.
            const int a = c.Row(y)[3 * x] >> shift;
            const int b = c.Row(y)[3 * (x + 1)] >> shift;
            m[a * n + b] += 1.0f;
        }
    return m;
}

// Returns false where the normalisation would divide by zero.
bool RefStatistics(std::vector<float> m, int n, int32_t* out) {
    float s = 0.0f;
    for (float cell : m) s = s + cell;
    if (s == 0.0f) return false;
    for (float& cell : m) cell = cell / s;

    float best = 0.0f;
    int bestIndex = 0;
    // The strict comparison keeps the lowest index when cells tie; with equal cells 37 and 82 the
    // result is 37.
    for (int k = 0; k < n * n; ++k)
        if (m[k] > best) {
            best = m[k];
            bestIndex = k;
        }
    // Single-precision sums, each step rounded once from the double term.
    float sum[7] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float p = m[i * n + j];
            // The sign of d survives only in the cube: black to white gives d = -15 and a sum[1]
            // of -3375, while the other sums would be the same for +15.
            const int d = i - j;
            sum[0] = static_cast<float>(sum[0] + double(d * d) * p);
            sum[1] = static_cast<float>(sum[1] + double(d * d * d) * p);
            // The diagonal is left out because d * d is zero there; sum[4] can include it since
            // its divisor starts at 1.
            if (i != j) sum[2] = static_cast<float>(sum[2] + double(p) / double(d * d));
            sum[3] = static_cast<float>(sum[3] + double(d < 0 ? -d : d) * p);
            sum[4] = static_cast<float>(sum[4] + double(p) / double(1 + d * d));
            // An empty cell contributes nothing; log(0) is minus infinity and its product with
            // zero would turn the sum into NaN.
            if (p != 0.0f) sum[5] = static_cast<float>(sum[5] + double(p) * std::log(double(p)));
            sum[6] = static_cast<float>(sum[6] + double(p) * p);
        }
    out[0] = bestIndex;
    // The cast truncates towards zero: one pair with d = -15 gives 16384 / 225 = 72.8, stored as
    // 72.
    for (int k = 0; k < 5; ++k) out[k + 1] = static_cast<int32_t>(sum[k] * 16384.0f);
    out[6] = static_cast<int32_t>(sum[5] * -16384.0f);
    // Stored negated; RefScale negates it again, so p = 1 gives -16384 here and 131072 after the
    // factor 8 of group 0.
    out[7] = static_cast<int32_t>(sum[6] * -16384.0f);
    return true;
}

// The final scaling table, one row per group.
constexpr int kFactor1[4] = {128, 2048, 2024, 2024};

// Maps the eight statistics to the final values of one group. The offset is added to the third
// moment before it is multiplied or divided, so a moment of zero still yields a value: 16384,
// 16384, 32768 and 4096 for groups 0 to 3.
void RefScale(int group, const int32_t* v, int32_t* t) {
    switch (group) {
    case 0:
        t[0] = v[0] * 128; t[1] = v[1]; t[2] = (v[2] + 32768) / 2; t[3] = v[3] * 4;
        t[4] = v[4] * 2; t[5] = v[5] * 2; t[6] = v[6] / 2; t[7] = -v[7] * 8;
        return;
    case 1:
        t[0] = v[0] * kFactor1[1]; t[1] = v[1] * 8; t[2] = (v[2] + 256) * 64; t[3] = v[3] * 8;
        t[4] = v[4] * 8; t[5] = v[5] * 2; t[6] = v[6]; t[7] = -v[7] * 2;
        return;
    case 2:
        t[0] = v[0] * kFactor1[2]; t[1] = v[1] * 8; t[2] = (v[2] + 512) * 64; t[3] = v[3] * 16;
        t[4] = v[4] * 16; t[5] = v[5] * 2; t[6] = v[6]; t[7] = -v[7] * 2;
        return;
    default:
        t[0] = v[0] * kFactor1[3]; t[1] = v[1] * 8; t[2] = (v[2] + 512) * 8; t[3] = v[3] * 16;
        t[4] = v[4] * 16; t[5] = v[5] * 2; t[6] = v[6]; t[7] = -v[7] * 2;
        return;
    }
}

bool RefTextureVector(const Bitmap24& p, TTextureVector& out) {
    if (p.Empty()) return false;
    for (int group = 0; group < 4; ++group) {
        Bitmap24 c = p;
        int n = 4, shift = 6;
        if (group == 0) {
            GreyAverage(c);
            Posterize(c, 16);
            n = 16;
            shift = 4;
        } else {
            const TColorChannel ch[] = {TColorChannel::Red, TColorChannel::Green, TColorChannel::Blue};
            ChannelToGrey(c, ch[group - 1]);
            Posterize(c, 4);
        }
        int32_t v[8];
        // All four groups count the same number of pairs, so a picture without pairs already fails
        // at group 0, before out is touched.
        if (!RefStatistics(RefMatrix(c, n, shift), n, v)) return false;
        RefScale(group, v, out.data() + 8 * group);
    }
    return true;
}

// ---------------------------------------------------------------------------

Bitmap24 Uniform(int w, int h, int b, int g, int r) {
    Bitmap24 pic;
    pic.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = pic.Row(y) + 3 * x;
            q[0] = static_cast<std::uint8_t>(b);
            q[1] = static_cast<std::uint8_t>(g);
            q[2] = static_cast<std::uint8_t>(r);
        }
    return pic;
}

void Set(Bitmap24& pic, int x, int y, int b, int g, int r) {
    std::uint8_t* q = pic.Row(y) + 3 * x;
    q[0] = static_cast<std::uint8_t>(b);
    q[1] = static_cast<std::uint8_t>(g);
    q[2] = static_cast<std::uint8_t>(r);
}

enum class Kind { Noise, Gradient, FewLevels, Smooth };

// Reproducible for given arguments: the generator is seeded per picture, and drawing b, g and r in
// separate statements fixes the order of the random numbers.
Bitmap24 Generate(Kind kind, int w, int h, unsigned seed) {
    Bitmap24 pic;
    pic.SetSize(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int b = 0, g = 0, r = 0;
            switch (kind) {
            case Kind::Noise:
                b = rng() & 255; g = rng() & 255; r = rng() & 255;
                break;
            case Kind::Gradient:
                // The max guards pictures one pixel wide or high, such as 64 x 1, where h - 1
                // would divide by zero.
                b = x * 255 / std::max(1, w - 1);
                g = y * 255 / std::max(1, h - 1);
                r = (x + y) * 255 / std::max(1, w + h - 2);
                break;
            case Kind::FewLevels: // blocks of a few values: ties and empty cells
                b = (x / 3 % 2) * 200;
                g = (y / 2 % 3) * 90;
                r = ((x + y) / 4 % 2) * 255;
                break;
            case Kind::Smooth: // a photo-like picture: gentle waves plus noise
                // The noise runs from -4 to 4; converting to int before subtracting 4 keeps the
                // unsigned generator result from wrapping around.
                b = static_cast<int>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07)) + int(rng() % 9) - 4;
                g = static_cast<int>(128 + 90 * std::sin((x + y) * 0.03)) + int(rng() % 9) - 4;
                r = static_cast<int>(120 + 110 * std::cos(x * 0.02 - y * 0.04)) + int(rng() % 9) - 4;
                break;
            }
            Set(pic, x, y, std::clamp(b, 0, 255), std::clamp(g, 0, 255), std::clamp(r, 0, 255));
        }
    return pic;
}

std::string Show(const TTextureVector& v) {
    std::string s;
    for (int k = 0; k < 32; ++k) s += (k % 8 ? " " : k ? " | " : "") + std::to_string(v[k]);
    return s;
}

} // namespace

TEST(ComputeTextureVector, HandComputedPictures) {
    struct Case {
        const char* name;
        Bitmap24 picture;
        TTextureVector expect;
    };
    // A uniform picture of level 100: one cell with p = 1 in every group; grey
    // cell (6, 6) = 102, red/green/blue cell (1, 1) = 5.
    Case uniform{"uniform 100",
                 Uniform(7, 5, 100, 100, 100),
                 {13056, 0, 16384, 0, 0, 32768, 0, 131072,  //
                  10240, 0, 16384, 0, 0, 32768, 0, 32768,   //
                  10120, 0, 32768, 0, 0, 32768, 0, 32768,   //
                  10120, 0, 4096, 0, 0, 32768, 0, 32768}};
    // One pair black -> white: grey cell (0, 15), d = -15; colour cells (0, 3),
    // d = -3. The signs of the third moments show the direction of d.
    Bitmap24 bw;
    bw.SetSize(2, 1);
    Set(bw, 0, 0, 0, 0, 0);
    Set(bw, 1, 0, 255, 255, 255);
    Case blackWhite{"black then white",
                    bw,
                    {1920, 3686400, -27631616, 288, 491520, 144, 0, 131072,       //
                     6144, 1179648, -28295168, 14560, 393216, 3276, 0, 32768,     //
                     6072, 1179648, -28278784, 29120, 786432, 3276, 0, 32768,     //
                     6072, 1179648, -3534848, 29120, 786432, 3276, 0, 32768}};
    // Pairs (level 5, level 2) and (2, 5) once each: the tie goes to the first
    // cell in index order, 2 * 16 + 5 = 37, not to the pair met first.
    Bitmap24 tie;
    tie.SetSize(3, 1);
    // 80 and 32 are levels 5 and 2 in grey (shift 4) but 1 and 0 in colour (shift 6), so the
    // colour tie is between cells 4 and 1, and cell 1 must win.
    Set(tie, 0, 0, 80, 80, 80);
    Set(tie, 1, 0, 32, 32, 32);
    Set(tie, 2, 0, 80, 80, 80);
    TTextureVector tieVector{};
    ASSERT_TRUE(RefTextureVector(tie, tieVector));
    // The index values are replaced by hand-worked ones, so the loop below also tests the
    // reference's own choice in a tie; the remaining values are taken from the reference.
    tieVector[0] = 37 * 128;
    tieVector[8] = 1 * 2048;
    tieVector[16] = 1 * 2024;
    tieVector[24] = 1 * 2024;
    Case tieCase{"tie of largest cells", tie, tieVector};

    for (const Case* c : {&uniform, &blackWhite, &tieCase}) {
        SCOPED_TRACE(c->name);
        const TTextureVector got = ComputeTextureVector(c->picture);
        EXPECT_EQ(got, c->expect) << "got    " << Show(got) << "\nexpect " << Show(c->expect);
        TTextureVector ref{};
        ASSERT_TRUE(RefTextureVector(c->picture, ref));
        EXPECT_EQ(ref, c->expect) << "reference " << Show(ref);
    }
}

TEST(ComputeTextureVector, OnePassEqualsStepByStepDefinition) {
    const Kind kinds[] = {Kind::Noise, Kind::Gradient, Kind::FewLevels, Kind::Smooth};
    const int sizes[][2] = {{2, 1}, {3, 5}, {17, 13}, {64, 1}, {101, 57}, {640, 3}, {255, 255}, {4, 300}};
    unsigned seed = 1;
    for (Kind kind : kinds)
        for (const auto& s : sizes) {
            const Bitmap24 picture = Generate(kind, s[0], s[1], seed++);
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(s[0]) + "x" +
                         std::to_string(s[1]));
            TTextureVector ref{};
            ASSERT_TRUE(RefTextureVector(picture, ref));
            const TTextureVector got = ComputeTextureVector(picture);
            EXPECT_EQ(got, ref) << "got " << Show(got) << "\nref " << Show(ref);
        }
}

// The counts of a picture gathered band by band, as a decoder hands out its
// rows, are those of the whole picture, whatever the bands; a counter used
// for one picture and reset counts the next one as a fresh one does.
TEST(TexturePairCounter, BandByBandEqualsTheWholePicture) {
    const int sizes[][2] = {{1, 9}, {2, 1}, {3, 5}, {17, 13}, {101, 57}, {640, 33}, {255, 255}};
    const std::vector<int> bandings[] = {{1}, {16}, {7, 1, 3}, {1000}};
    TTexturePairCounter counter;
    unsigned seed = 100;
    for (Kind kind : {Kind::Noise, Kind::Smooth, Kind::FewLevels})
        for (const auto& s : sizes) {
            const Bitmap24 picture = Generate(kind, s[0], s[1], seed++);
            const TTextureCounts whole = CountTexturePairs(picture);
            for (const std::vector<int>& bands : bandings) {
                SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(s[0]) + "x" +
                             std::to_string(s[1]) + ", first band " + std::to_string(bands[0]));
                counter.Reset();
                // Band heights are used in turn, and n trims the last one: 33 rows in bands of 16
                // give 16, 16 and 1. y advances by the untrimmed height, which simply ends the
                // loop after a trimmed band.
                for (int y = 0, k = 0; y < picture.Height; y += bands[k++ % bands.size()]) {
                    const int n = std::min(bands[k % bands.size()], picture.Height - y);
                    counter.AddRows(picture.Row(y), picture.Width, n);
                }
                const TTextureCounts banded = counter.Counts();
                EXPECT_EQ(banded.Grey, whole.Grey);
                EXPECT_EQ(banded.Red, whole.Red);
                EXPECT_EQ(banded.Green, whole.Green);
                EXPECT_EQ(banded.Blue, whole.Blue);
                // One-column pictures have no pairs and therefore no vector; for them just the
                // counts are compared.
                if (picture.Width >= 2) {
                    TTextureVector ref{};
                    ASSERT_TRUE(RefTextureVector(picture, ref));
                    EXPECT_EQ(TextureVectorFromCounts(banded), ref);
                }
            }
        }
}

TEST(ComputeTextureVector, PicturesWithoutPairsFail) {
    const struct {
        const char* name;
        int w, h;
    } cases[] = {{"empty", 0, 0}, {"one pixel", 1, 1}, {"one column", 1, 40}, {"no rows", 5, 0}};
    for (const auto& c : cases) {
        Bitmap24 picture;
        picture.SetSize(c.w, c.h);
        EXPECT_THROW(ComputeTextureVector(picture), std::domain_error) << c.name;
    }
}

// Counts beyond 2^24 do not fit a single-precision cell that is incremented by
// one: it stays at 2^24. The values must be those of that saturated matrix.
TEST(TextureVectorFromCounts, CellsSaturateAtTwoToTheTwentyFour) {
    constexpr std::uint64_t kTwo24 = std::uint64_t{1} << 24;
    TTextureCounts counts;
    counts.Grey[5] = kTwo24 + 1001;
    counts.Grey[7] = 3;
    counts.Grey[200] = 77777;
    counts.Red[0] = kTwo24 + 5;
    counts.Red[15] = 1234567;
    counts.Green[6] = 999;
    counts.Blue[9] = kTwo24 + 2;
    counts.Blue[1] = 1;

    TTextureCounts saturated = counts;
    // Only the three cells above 2^24 are lowered; equality shows that the excess of 1001, 5 and 2
    // has no influence.
    saturated.Grey[5] = saturated.Red[0] = saturated.Blue[9] = kTwo24;
    const TTextureVector got = TextureVectorFromCounts(counts);
    EXPECT_EQ(got, TextureVectorFromCounts(saturated));

    // The reference matrix, incremented one pair at a time.
    auto matrix = [](const std::uint64_t* c, int cells) {
        std::vector<float> m(static_cast<std::size_t>(cells), 0.0f);
        // The count must be run up one by one: converting it to float directly would give 2^24 + 2
        // for Blue[9], whereas repeated addition sticks at 2^24.
        for (int k = 0; k < cells; ++k)
            for (std::uint64_t i = 0; i < c[k]; ++i) m[k] += 1.0f;
        return m;
    };
    TTextureVector ref{};
    int32_t v[8];
    ASSERT_TRUE(RefStatistics(matrix(counts.Grey.data(), 256), 16, v));
    RefScale(0, v, ref.data());
    ASSERT_TRUE(RefStatistics(matrix(counts.Red.data(), 16), 4, v));
    RefScale(1, v, ref.data() + 8);
    ASSERT_TRUE(RefStatistics(matrix(counts.Green.data(), 16), 4, v));
    RefScale(2, v, ref.data() + 16);
    ASSERT_TRUE(RefStatistics(matrix(counts.Blue.data(), 16), 4, v));
    RefScale(3, v, ref.data() + 24);
    EXPECT_EQ(got, ref) << "got " << Show(got) << "\nref " << Show(ref);
}

TEST(TextureVectorFromCounts, AGroupWithoutPairsFails) {
    TTextureCounts counts;
    // One empty group is enough to fail the whole vector, although the other three could be
    // normalised.
    counts.Grey[0] = counts.Red[0] = counts.Green[0] = 10; // blue has none
    EXPECT_THROW(TextureVectorFromCounts(counts), std::domain_error);
}
