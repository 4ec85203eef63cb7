#pragma once
// The form of "Neues Bild erstellen": pixel size, aspect ratio, physical size
// and resolution, kept consistent with each other as the user edits one of
// them, and the check of what OK may create. Values are reals as typed; a
// rule whose divisor is 0, negative or not finite leaves the values it would
// derive as they are, and CheckNewImage then names what is wrong.
#include <optional>
#include <string>

namespace orv {

enum class TLengthUnit { Mm = 0, Cm = 1, Inch = 2 };
enum class TResolutionUnit { PerInch = 0, PerCm = 1 };

struct TNewImageForm {
    std::string Title;
    double PixelWidth = 640, PixelHeight = 480;
    bool KeepRatio = true;
    double RatioWidth = 4, RatioHeight = 3; // 0 : 0 while KeepRatio is off
    double Width = 0, Height = 0;           // in Length units
    TLengthUnit Length = TLengthUnit::Mm;
    double Resolution = 72;                 // pixels per ResolutionUnit
    TResolutionUnit ResolutionUnit = TResolutionUnit::PerInch;
};

// The form as the dialog opens: "unbekannt0", 640 x 480 at 72 pixels per
// inch, 4 : 3, the physical size in mm.
TNewImageForm NewImageStart();

// One resolution unit in the length unit (per inch in mm: 25.4).
double ResolutionUnitLength(TLengthUnit length, TResolutionUnit resolution);

// The user's edits; each updates what follows from it.
void SetPixelWidth(TNewImageForm& f, double v);
void SetPixelHeight(TNewImageForm& f, double v);
void SetPhysicalWidth(TNewImageForm& f, double v);
void SetPhysicalHeight(TNewImageForm& f, double v);
void SetRatioWidth(TNewImageForm& f, double v);
void SetRatioHeight(TNewImageForm& f, double v);
void SetKeepRatio(TNewImageForm& f, bool on);
void SetResolution(TNewImageForm& f, double v);
void SetLengthUnit(TNewImageForm& f, TLengthUnit unit);
void SetResolutionUnit(TNewImageForm& f, TResolutionUnit unit);

// Why OK cannot create the picture (German, for the user), or nothing: each
// side Trunc'ed within 1..65535, at most kMaxPicturePixels pixels, with the
// ratio on both ratio values at least 1, a resolution above 0, every number
// finite.
std::optional<std::string> CheckNewImage(const TNewImageForm& f);

} // namespace orv
