#pragma once
// What the effect dialogs of the editor (frames, shadows, rotation by any
// angle, the three distortions) ask for, without any window code: which
// operation each dialog runs, the fields it shows with their labels, start
// values and the ways they narrow the registry's ranges, and the helpers the
// preview needs (fitting the preview into its box, scaling the lengths).
//
// The registry stays the one truth of a parameter's kind, role and range: a
// dialog field may only narrow the range (to the picture's size, for
// instance), never widen it, and a start value is kept inside the range.
#include "processing/operations.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace orv {

// Where a field's start value or upper limit comes from.
enum class TFieldBound {
    Registry,    // the registry's default (start) or maximum (limit)
    Value,       // the declared number
    HalfMinSide, // min(W, H) div 2 of the picture handed over
    HalfMaxSide, // max(W, H) div 2
    Width,       // W
    Height,      // H
    HalfWidth,   // W div 2
    HalfHeight,  // H div 2
};

struct TEffectField {
    const char* Key;   // the registry's parameter key
    const char* Label; // German label in the dialog
    TFieldBound Start = TFieldBound::Registry;
    double StartValue = 0;
    TFieldBound Limit = TFieldBound::Registry;
    double LimitValue = 0;
    double Step = 1;
    // A length passed to the preview as it is (the Lincoln radius step):
    // lengths are otherwise divided by the preview scale.
    bool Unscaled = false;
    // A lower limit that narrows the registry's minimum (none by default).
    double Lowest = -std::numeric_limits<double>::infinity();
};

struct TEffectDialogSpec {
    const char* Code;    // operation code in the registry
    const char* Caption; // window title
    std::span<const TEffectField> Fields;
    // The angle is shown in degrees 0..360 with a turning direction and
    // recorded in radians, clockwise as 360 - a (the rotation dialog).
    bool DegreesWithDirection = false;
    // A second page shows the effect on a grid (the spiral dialog).
    bool GridPage = false;
    // Error-log codes of a failed SetPicture and of a failed field change.
    std::uint16_t PictureFailureCode = 0;
    std::uint16_t FailureCode = 0;
};

// Every effect dialog, in menu order.
std::span<const TEffectDialogSpec> EffectDialogs();
// The dialog of this operation code; null when none.
const TEffectDialogSpec* FindEffectDialog(std::string_view code);

// The range and start value a field offers for a W x H picture: the
// registry's range narrowed by the field's limit, the start value clamped
// into it.
struct TFieldRange {
    double Min = 0, Max = 0, Start = 0;
};
TFieldRange EffectFieldRange(const TOperation& op, const TEffectField& field, int pictureW, int pictureH);

// The preview of a W x H picture fitted into a boxW x boxH box, keeping the
// side ratio; each side at least 1. Scale is picture pixels per preview pixel
// (the larger of the two side ratios before rounding). An empty picture or a
// box side <= 0 gives Width = Height = 0 (nothing to preview yet).
struct TPreviewFit {
    int Width = 0, Height = 0;
    double Scale = 1;
};
TPreviewFit FitPreview(int pictureW, int pictureH, int boxW, int boxH);

// The arguments the preview runs with: every length (role Length, unless the
// field is Unscaled) divided by the scale and truncated - a length above 0
// stays at least 1, so a radius never vanishes in a small preview -, the
// transparent flag off (a transparent background cannot be shown), the rest
// as given.
TOpArgs PreviewArgs(const TEffectDialogSpec& dialog, const TOpArgs& args, double scale);

// The grid the spiral dialog's second page distorts: a white w x h picture
// with black lines 3 pixels wide around it through (2, 2) and (w - 2, h - 2)
// and at every tenth of each side (x = (w div 10) * i, y = (h div 10) * i for
// i = 1..9), so the distortion of straight lines can be seen.
Bitmap24 GridPicture(int w, int h);

} // namespace orv
