/*
 * Keeps the linked numbers of a new-picture form consistent while the user edits them. Pixel size,
 * physical size and side ratio describe the same picture; each setter stores its value, adjusts
 * the partner side if a ratio is held, and then recalculates the dependent size. Setters accept
 * unusable input and merely skip the steps it would spoil, leaving older values in place.
 * CheckNewImage is therefore needed before the form is used.
 */
#include "processing/newimage.h"

#include "processing/raster.h"

#include <cmath>
#include <numeric>

namespace orv {

namespace {

bool Positive(double v) { return std::isfinite(v) && v > 0; }

// Rule 1: the physical size from the pixel size and the resolution.
void UpdatePhysical(TNewImageForm& f) {
    // While the resolution is unusable the physical size keeps its last values instead of becoming
    // infinite.
    if (!Positive(f.Resolution)) return;
    // 300 pixels at 300 per inch, shown in mm, are 300 / 300 * 25.4 = 25.4.
    const double unit = ResolutionUnitLength(f.Length, f.ResolutionUnit);
    f.Width = f.PixelWidth / f.Resolution * unit;
    f.Height = f.PixelHeight / f.Resolution * unit;
}

// The pixel sizes from the physical ones, the other way round.
void UpdatePixels(TNewImageForm& f) {
    if (!Positive(f.Resolution)) return;
    const double unit = ResolutionUnitLength(f.Length, f.ResolutionUnit);
    f.PixelWidth = f.Width / unit * f.Resolution;
    f.PixelHeight = f.Height / unit * f.Resolution;
}

// A ratio with one side still 0 or invalid suspends the coupling, which also guards the setters'
// divisions by either side.
bool RatioUsable(const TNewImageForm& f) { return f.KeepRatio && Positive(f.RatioWidth) && Positive(f.RatioHeight); }

// The ratio from the pixel sizes rounded to whole numbers, reduced by their
// greatest common divisor; left as it is while a side is not a usable size.
void RatioFromPixels(TNewImageForm& f) {
    const double w = std::nearbyint(f.PixelWidth), h = std::nearbyint(f.PixelHeight);
    // The negated test also rejects NaN, and it must come before the casts, which are undefined
    // for values long long cannot hold.
    if (!(w >= 1 && h >= 1 && w <= kMaxPictureSide && h <= kMaxPictureSide)) return;
    // 1920 x 1080 has the divisor 120 and gives 16 : 9. Both sides are at least 1, so g is never
    // 0.
    const long long g = std::gcd(static_cast<long long>(w), static_cast<long long>(h));
    f.RatioWidth = static_cast<double>(static_cast<long long>(w) / g);
    f.RatioHeight = static_cast<double>(static_cast<long long>(h) / g);
}

} // namespace

// The length of one inch or one centimetre, whichever the resolution counts by, expressed in the
// form's length unit.
double ResolutionUnitLength(TLengthUnit length, TResolutionUnit resolution) {
    if (resolution == TResolutionUnit::PerInch) {
        switch (length) {
        case TLengthUnit::Mm: return 25.4;
        case TLengthUnit::Cm: return 2.54;
        case TLengthUnit::Inch: return 1;
        }
    }
    switch (length) {
    case TLengthUnit::Mm: return 10;
    case TLengthUnit::Cm: return 1;
    case TLengthUnit::Inch: return 1 / 2.54;
    }
    return 1;
}

TNewImageForm NewImageStart() {
    TNewImageForm f;
    f.Title = "unbekannt0";
    UpdatePhysical(f);
    return f;
}

void SetPixelWidth(TNewImageForm& f, double v) {
    f.PixelWidth = v;
    // At 16 : 9 a width of 1600 gives 1600 / 16 * 9 = 900. The partner side must be set before
    // UpdatePhysical, which reads both.
    if (RatioUsable(f)) f.PixelHeight = v / f.RatioWidth * f.RatioHeight;
    UpdatePhysical(f);
}

void SetPixelHeight(TNewImageForm& f, double v) {
    f.PixelHeight = v;
    if (RatioUsable(f)) f.PixelWidth = v / f.RatioHeight * f.RatioWidth;
    UpdatePhysical(f);
}

// Here the physical size leads and the pixels follow, the reverse of the pixel setters; the
// resolution stays as it is.
void SetPhysicalWidth(TNewImageForm& f, double v) {
    f.Width = v;
    if (RatioUsable(f)) f.Height = v / f.RatioWidth * f.RatioHeight;
    UpdatePixels(f);
}

void SetPhysicalHeight(TNewImageForm& f, double v) {
    f.Height = v;
    if (RatioUsable(f)) f.Width = v / f.RatioHeight * f.RatioWidth;
    UpdatePixels(f);
}

void SetRatioWidth(TNewImageForm& f, double v) {
    f.RatioWidth = v;
    // The height stays and the width follows: at a height of 900, changing 16 : 9 to 4 : 9 gives a
    // width of 400. SetRatioHeight does the reverse.
    if (RatioUsable(f)) f.PixelWidth = f.PixelHeight / f.RatioHeight * f.RatioWidth;
    UpdatePhysical(f);
}

void SetRatioHeight(TNewImageForm& f, double v) {
    f.RatioHeight = v;
    if (RatioUsable(f)) f.PixelHeight = f.PixelWidth / f.RatioWidth * f.RatioHeight;
    UpdatePhysical(f);
}

// Switching on takes the ratio from the current pixels and changes no size; switching off clears
// it, so an old ratio does not return.
void SetKeepRatio(TNewImageForm& f, bool on) {
    f.KeepRatio = on;
    if (on) {
        RatioFromPixels(f);
    } else {
        f.RatioWidth = f.RatioHeight = 0;
    }
}

void SetResolution(TNewImageForm& f, double v) {
    f.Resolution = v;
    UpdatePhysical(f);
}

void SetLengthUnit(TNewImageForm& f, TLengthUnit unit) {
    auto inMm = [](TLengthUnit u) { return u == TLengthUnit::Mm ? 1.0 : u == TLengthUnit::Cm ? 10.0 : 25.4; };
    // Only the display changes, not pixels or resolution: 5.08 cm times 10 / 25.4 is 2 inches.
    const double factor = inMm(f.Length) / inMm(unit);
    f.Width *= factor;
    f.Height *= factor;
    f.Length = unit;
}

void SetResolutionUnit(TNewImageForm& f, TResolutionUnit unit) {
    // Without this return, choosing the same unit again would convert the resolution a second
    // time.
    if (unit == f.ResolutionUnit) return;
    // 254 per inch become 100 per cm. The physical size stays the same apart from rounding.
    f.Resolution = unit == TResolutionUnit::PerCm ? f.Resolution / 2.54 : f.Resolution * 2.54;
    f.ResolutionUnit = unit;
    UpdatePhysical(f);
}

// Returns the message of the first rule broken, or nullopt when the form can be used.
std::optional<std::string> CheckNewImage(const TNewImageForm& f) {
    // Fractions are cut off, not rounded: 0.9 counts as 0 and is refused.
    auto side = [](double v) { return std::isfinite(v) && std::trunc(v) >= 1 && std::trunc(v) <= kMaxPictureSide; };
    if (!side(f.PixelWidth) || !side(f.PixelHeight))
        return "Breite und Höhe müssen zwischen 1 und 65535 Pixel liegen.";
    // Multiplied as double, because two permitted sides can exceed 32 bits.
    const double pixels = std::trunc(f.PixelWidth) * std::trunc(f.PixelHeight);
    if (pixels > static_cast<double>(kMaxPicturePixels))
        return "Das Bild wäre zu groß: höchstens 150 Millionen Pixel sind möglich.";
    // Stricter than RatioUsable: a side of 0.5 couples the sizes while editing but is refused
    // here.
    if (f.KeepRatio && !(std::isfinite(f.RatioWidth) && std::isfinite(f.RatioHeight) && f.RatioWidth >= 1 &&
                         f.RatioHeight >= 1))
        return "Das Seitenverhältnis braucht auf beiden Seiten eine Zahl ab 1.";
    if (!Positive(f.Resolution)) return "Die Auflösung muss größer als 0 sein.";
    if (!std::isfinite(f.Width) || !std::isfinite(f.Height)) return "Die Maße des Bildes sind ungültig.";
    return std::nullopt;
}

} // namespace orv
