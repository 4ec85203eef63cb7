/*
 * Ties operation codes to parameter ranges, type rules and routine calls in one constant table,
 * and finds entries, checks arguments and converts them to and from text. A caller looks up an
 * entry, fills a TOpArgs from defaults, undo strings or typed text, and hands both to
 * ApplyOperation, which checks count and ranges before the routine reads the values. Values are
 * addressed by position, so a declaration array, its lambda, its type rule and stored strings must
 * agree on the order. The two text readers only convert: a value outside its range passes them and
 * is refused in ApplyOperation.
 */
#include "processing/operations.h"

#include "processing/binary.h"
#include "processing/filters.h"
#include "processing/frames.h"
#include "processing/opsupport.h"
#include "processing/paintline.h"
#include "processing/transforms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace orv {

using namespace ops;

// Values outside the target type saturate (ranges are checked before any
// routine runs; this only keeps the conversion defined).
int TOpArgs::Int(std::size_t i) const {
    // NaN is the one value unequal to itself. It needs this test because clamp would hand it on to
    // the cast, which is undefined for NaN; like a missing index it gives 0.
    if (i >= Values.size() || !(Values[i] == Values[i])) return 0;
    return static_cast<int>(std::clamp(Values[i], -2147483648.0, 2147483647.0));
}
TColour TOpArgs::Colour(std::size_t i) const {
    // Negative values become 0 in the clamp below. The upper bound is the full 32 bits, so the
    // 24-bit limit comes from the declared range and not from here.
    if (i >= Values.size() || !(Values[i] == Values[i])) return 0;
    return static_cast<TColour>(std::clamp(Values[i], 0.0, 4294967295.0));
}
bool TOpArgs::Bool(std::size_t i) const { return i < Values.size() && Values[i] != 0.0; }
// Unlike Int and Colour this lets NaN and infinities through; ApplyOperation refuses them before a
// routine sees them.
double TOpArgs::Real(std::size_t i) const { return i < Values.size() ? Values[i] : 0.0; }

namespace {

using K = TParamKind;

// Shared parameter ranges.
constexpr double kSide = 65535;
constexpr double kColourMax = 0xFFFFFF;

// The lambda and TypeFrameSimple read the width as index 0 and the colour as index 1. Inserting a
// parameter means renumbering both, and changes the meaning of stored strings, which carry a kind
// but no name.
constexpr TParamDecl kFrameSimpleParams[] = {
    {"Breite", K::Integer, 20, 0, kSide},
    {"Farbe", K::Colour, 0xFFFFFF, 0, kColourMax},
};
constexpr TParamDecl kFrameSoftParams[] = {
    {"Breite", K::Integer, 20, 0, kSide},
    {"Farbe", K::Colour, 0xFFFFFF, 0, kColourMax},
    {"transparent", K::Boolean, 0, 0, 1},
};
// Shared by the hard and the soft shadow. The direction range 1 to 4 matches TShadowDirection, so
// the default 4 puts the shadow down right.
constexpr TParamDecl kShadowParams[] = {
    {"Breite", K::Integer, 10, 0, kSide},
    {"Schattenfarbe", K::Colour, 0x808080, 0, kColourMax},
    {"Hintergrundfarbe", K::Colour, 0xFFFFFF, 0, kColourMax},
    {"Richtung", K::Integer, 4, 1, 4},
    {"transparent", K::Boolean, 0, 0, 1},
};
// The defaults add up to 100. Negative weights are allowed, so a set such as 50, -50, 0 passes the
// range check although its sum is 0; separate ranges cannot exclude that.
constexpr TParamDecl kGreyParams[] = {
    {"Rot", K::Integer, 30, -1000, 1000},
    {"Grün", K::Integer, 59, -1000, 1000},
    {"Blau", K::Integer, 11, -1000, 1000},
};
constexpr TParamDecl kAngleParams[] = {
    {"Winkel (Bogenmaß)", K::Real, 0, -1e6, 1e6},
};
// The angle is in whole degrees here and becomes radians in the table, while ROT_BEL takes radians
// directly. A radius of 0 lies inside the range and is left to the routine to refuse.
constexpr TParamDecl kTwirlParams[] = {
    {"Winkel (Grad)", K::Integer, 90, -36000, 36000},
    {"Radius", K::Integer, 100, 0, kSide},
    {"Füllfarbe", K::Colour, 0xFFFFFF, 0, kColourMax},
    {"transparent", K::Boolean, 0, 0, 1},
};
constexpr TParamDecl kLincolnParams[] = {
    {"Mitte x", K::Integer, 0, -kSide, 2 * kSide},
    {"Mitte y", K::Integer, 0, -kSide, 2 * kSide},
    {"Winkelschritt", K::Integer, 10, 0, 360},
    {"Radiusschritt", K::Integer, 10, 0, kSide},
};
// The transparent flag must directly follow the fill colour, because TypeFill finds it at the
// colour's index plus one. The twirl parameters keep the same rule.
constexpr TParamDecl kFishEyeParams[] = {
    {"Füllfarbe", K::Colour, 0xFFFFFF, 0, kColourMax},
    {"transparent", K::Boolean, 0, 0, 1},
};
// The pen width is read at index 7, so the two entries before it must keep their places. End
// points may lie outside the picture, from -65535 to 131070.
constexpr TParamDecl kLineParams[] = {
    {"x1", K::Integer, 0, -kSide, 2 * kSide},
    {"y1", K::Integer, 0, -kSide, 2 * kSide},
    {"x2", K::Integer, 0, -kSide, 2 * kSide},
    {"y2", K::Integer, 0, -kSide, 2 * kSide},
    {"Farbe", K::Colour, 0, 0, kColourMax},
    {"(0)", K::Integer, 0, -2147483648.0, 2147483647.0},
    {"(4)", K::Integer, 4, -2147483648.0, 2147483647.0},
    {"Stiftbreite", K::Integer, 3, 1, 100},
};
// ApplyOperation does not check these ranges: EBENE_POS has no routine, so the call returns before
// the arguments are looked at.
constexpr TParamDecl kPositionParams[] = {
    {"x", K::Integer, 0, 0, kSide},
    {"y", K::Integer, 0, 0, kSide},
};
constexpr TParamDecl kModeParams[] = {
    {"Modus", K::Integer, 0, 0, 1},
};
constexpr TParamDecl kVariantParams[] = {
    {"Variante", K::Integer, 0, 0, 3},
};
constexpr TParamDecl kCanvasParams[] = {
    {"oben", K::Integer, 30, 0, kSide},
    {"unten", K::Integer, 0, 0, kSide},
    {"links", K::Integer, 0, 0, kSide},
    {"rechts", K::Integer, 0, 0, kSide},
    {"Farbe", K::Colour, 0xFFFFFF, 0, kColourMax},
};
constexpr TParamDecl kBrightnessParams[] = {
    {"Versatz", K::Integer, 25, -255, 255},
};

// Which colours keep an image type: every colour fits RGB (0), a grey one
// fits grey (1), only white fits binary (2).
bool Fits(TColour c, int type) {
    // The unused high byte is dropped first, so it cannot make a white or grey colour fail.
    // 0x808080 then fits grey, 0x808081 does not, and black does not fit binary.
    c &= 0xFFFFFF;
    if (type == 1) return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
    if (type == 2) return c == 0xFFFFFF;
    return true;
}
bool GreyOrBinary(int t) { return t == 1 || t == 2; }

// A colour that does not fit turns the type straight to RGB. A binary picture framed in 0x808080
// therefore becomes 0, not 1, although grey would hold that colour.
int TypeFrameSimple(int t, const TOpArgs& a) { return Fits(a.Colour(1), t) ? t : 0; }
// Fading produces values between the picture and the frame, so a binary picture never stays
// binary: it becomes grey with a white frame or with transparency, and RGB with another colour. An
// RGB picture stays RGB.
int TypeFrameSoft(int t, const TOpArgs& a) {
    const bool transparent = a.Bool(2);
    if (t == 1) return transparent || Fits(a.Colour(1), 1) ? 1 : 0;
    if (t == 2) return transparent || Fits(a.Colour(1), 2) ? 1 : 0;
    return t;
}
// With transparent set only the shadow colour decides and the background colour is ignored. A grey
// picture with shadow 0x808080 and a red background stays grey when transparent is set and becomes
// RGB otherwise.
int TypeShadow(int t, const TOpArgs& a) {
    if (!GreyOrBinary(t)) return t;
    const bool keep = a.Bool(4) ? Fits(a.Colour(1), t) : Fits(a.Colour(1), t) && Fits(a.Colour(2), t);
    return keep ? t : 0;
}
// The colour tests are those of TypeShadow, but a binary picture that passes them becomes grey,
// since the faded edges need intermediate values.
int TypeSoftShadow(int t, const TOpArgs& a) {
    if (t != 2) return TypeShadow(t, a);
    const bool keep = a.Bool(4) ? Fits(a.Colour(1), 2) : Fits(a.Colour(1), 2) && Fits(a.Colour(2), 2);
    return keep ? 1 : 0;
}
// Distortions whose outside fill is the colour at `colourIndex`.
template <std::size_t ColourIndex>
int TypeFill(int t, const TOpArgs& a) {
    // With transparency the fill colour does not count and the type stays. The template argument
    // is the colour's position, 2 for the twirl and 0 for the fish-eye, and must follow changes to
    // those arrays.
    if (!GreyOrBinary(t) || a.Bool(ColourIndex + 1)) return t;
    return Fits(a.Colour(ColourIndex), t) ? t : 0;
}
// Averaging or weighting can leave values between black and white, which a binary type cannot
// hold. RGB stays RGB, even after GRAUSTUFEN; IMGTYP_GRAU is the entry that sets the type to grey.
int TypeBinaryToGrey(int t, const TOpArgs&) { return t == 2 ? 1 : t; }
int TypeRgb(int, const TOpArgs&) { return 0; }
int TypeGrey(int, const TOpArgs&) { return 1; }
int TypeBinary(int, const TOpArgs&) { return 2; }

// The colour-mode changes: to binary reduces an RGB picture to grey first
// (equal weights scaled to 255) and binarises in mode 0.
TOpResult ToBinary(TPixelImage& im, const TOpArgs& a, int greyWeight) {
    // ImageType starts as 0, so a caller must set it for a grey or binary image, or the reduction
    // runs again. A refused reduction ends the operation before anything is binarised.
    if (a.ImageType == 0 && GreyWeighted(im, greyWeight, greyWeight, greyWeight) != TOpResult::Done)
        return TOpResult::Unchanged;
    // Mode 1 stops here with Done: the type still becomes binary through TypeBinary, but the grey
    // values are not thresholded.
    return a.Int(0) == 0 ? Binarize(im) : TOpResult::Done;
}

// Stands in for a routine where only the image type changes. Because it is not null,
// ApplyOperation still checks the argument count, which it skips for markers.
TOpResult Nothing(TPixelImage&, const TOpArgs&) { return TOpResult::Done; }

constexpr auto L = TOpScope::Layer;
constexpr auto All = TOpScope::AllLayers;
constexpr auto Mark = TOpScope::Marker;
using A = const TOpArgs&;
using I = TPixelImage&;

// Codes must be unique, since the lookup returns the first match, and must be string literals,
// since ApplyOperation passes Code.data() on as a terminated string. The lambdas capture nothing,
// which lets them convert to plain function pointers. The trailing true on ROT_BEL sets
// KeepsCentre; the other rows leave it false.
constexpr TOperation kOperations[] = {
    {"START", "Neues Bild", {}, 0, Mark, true, nullptr, nullptr},
    {"MANUELL", "Manueller Snapshot", {}, 0, Mark, true, nullptr, nullptr},
    {"INVERT", "Invertieren", {}, 400, L, true, nullptr, [](I im, A) { return Invert(im); }},
    {"ROT_90", "Drehen um 90° im Uhrzeigersinn", {}, 400, L, true, nullptr,
     [](I im, A) { return RotateClockwise(im); }},
    {"ROT_270", "Drehen um 90° gegen den Uhrzeigersinn", {}, 400, L, true, nullptr,
     [](I im, A) { return RotateCounterClockwise(im); }},
    {"ROT_180", "Drehen um 180°", {}, 400, L, true, nullptr, [](I im, A) { return Rotate180(im); }},
    {"ROT_BEL", "Drehen um beliebigen Winkel", kAngleParams, 500, L, true, nullptr,
     [](I im, A a) { return RotateByAngle(im, a.Real(0)); }, true},
    {"FLIP_H", "horizontal Spiegeln", {}, 400, L, true, nullptr, [](I im, A) { return FlipHorizontal(im); }},
    {"FLIP_V", "vertikal Spiegeln", {}, 400, L, true, nullptr, [](I im, A) { return FlipVertical(im); }},
    {"RAHM_EINFACH", "Einfacher Rahmen", kFrameSimpleParams, 250, L, true, TypeFrameSimple,
     [](I im, A a) { return FrameSimple(im, a.Int(0), a.Colour(1)); }},
    {"RAHM_SOFT", "Weicher Rahmen", kFrameSoftParams, 250, L, true, TypeFrameSoft,
     [](I im, A a) { return FrameSoft(im, a.Int(0), a.Colour(1), a.Bool(2)); }},
    {"RAHM_SCHLAG", "Schlagschatten", kShadowParams, 250, L, true, TypeShadow,
     [](I im, A a) { return FrameShadow(im, a.Int(0), a.Colour(1), a.Colour(2), a.Int(3), a.Bool(4)); }},
    {"RAHM_SOFTSCHLAG", "weicher Schlagschatten", kShadowParams, 250, L, true, TypeSoftShadow,
     [](I im, A a) { return FrameSoftShadow(im, a.Int(0), a.Colour(1), a.Colour(2), a.Int(3), a.Bool(4)); }},
    {"GRAUSTUFEN", "Graustufen-Filter", kGreyParams, 400, L, true, TypeBinaryToGrey,
     [](I im, A a) { return GreyWeighted(im, a.Int(0), a.Int(1), a.Int(2)); }},
    {"WEICH_LEICHT", "leicht Weichzeichnen", {}, 200, L, true, TypeBinaryToGrey, [](I im, A) { return Blur(im, 1); }},
    {"WEICH_NORMAL", "Weichzeichnen", {}, 400, L, true, TypeBinaryToGrey, [](I im, A) { return Blur(im, 2); }},
    {"WEICH_STARK", "stark Weichzeichnen", {}, 600, L, true, TypeBinaryToGrey, [](I im, A) { return Blur(im, 4); }},
    {"MOD_BIN", "Bildmodus: Binärbild", kModeParams, 0, L, true, TypeBinary, [](I im, A a) { return ToBinary(im, a, 1); }},
    {"MOD_TRUE", "Bildmodus: RBG-Bild", {}, 0, L, true, TypeRgb, Nothing},
    {"KANTE_SOBEL", "Kanten: Sobel-Operator", {}, 400, L, true, nullptr,
     [](I im, A) { return DetectEdges(im, TEdgeOperator::Sobel); }},
    {"KANTE_PREWITT", "Kanten: Prewitt-Operator", {}, 400, L, true, nullptr,
     [](I im, A) { return DetectEdges(im, TEdgeOperator::Prewitt); }},
    {"KANTE_CROSS", "Kanten: Cross-Operator", {}, 400, L, true, nullptr,
     [](I im, A) { return DetectEdges(im, TEdgeOperator::Cross); }},
    {"KANTE_LAPLACE", "Kanten: Laplace-Operator", {}, 400, L, true, nullptr,
     [](I im, A) { return DetectEdges(im, TEdgeOperator::Laplace); }},
    {"PAINTLINE", "Linie zeichnen", kLineParams, 5, L, true, nullptr,
     [](I im, A a) { return PaintLine(im, a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Colour(4), a.Int(7)); }},
    {"TRANS_TWIST", "Verzerrung: Spirale", kTwirlParams, 500, L, true, TypeFill<2>,
     [](I im, A a) {
         // Dividing by 180.0 keeps the fraction: 90 degrees give 0.5 * pi, about 1.571, where an
         // integer division would give 0.
         return Twirl(im, a.Int(0) / 180.0 * std::numbers::pi, a.Int(1), a.Colour(2), a.Bool(3));
     }},
    {"TRANS_LINCOLN", "Verzerrung: Lincoln", kLincolnParams, 500, L, true, nullptr,
     [](I im, A a) { return Lincoln(im, a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }},
    {"TRANS_FISHEYE", "Verzerrung: Fish-Eye", kFishEyeParams, 500, L, true, TypeFill<0>,
     [](I im, A a) { return FishEye(im, a.Colour(0), a.Bool(1)); }},
    {"IMGTYP_BINAER", "Farbmodus: Binär", kModeParams, 1000, All, true, TypeBinary,
     [](I im, A a) { return ToBinary(im, a, 255); }},
    {"IMGTYP_GRAU", "Farbmodus: Graustufen", kVariantParams, 1000, All, true, TypeGrey,
     [](I im, A a) {
         const TGreyWeights w = GreyVariantWeights(a.Int(0));
         return GreyWeighted(im, w.Red, w.Green, w.Blue);
     }},
    {"IMGTYP_TRUE", "Farbmodus: RGB", {}, 100, All, true, TypeRgb, Nothing},
    {"BIN_SHIFT_LEFT", "Binär: Shift nach links", {}, 100, L, true, nullptr,
     [](I im, A) { return BinShift(im, TShiftDirection::Left); }},
    {"BIN_SHIFT_RIGHT", "Binär: Shift nach rechts", {}, 100, L, true, nullptr,
     [](I im, A) { return BinShift(im, TShiftDirection::Right); }},
    {"BIN_SHIFT_DOWN", "Binär: Shift nach unten", {}, 100, L, true, nullptr,
     [](I im, A) { return BinShift(im, TShiftDirection::Down); }},
    {"BIN_SHIFT_UP", "Binär: Shift nach oben", {}, 100, L, true, nullptr,
     [](I im, A) { return BinShift(im, TShiftDirection::Up); }},
    {"BIN_0_NACHBARN", "Binär: 0 Nachbarn", {}, 200, L, true, nullptr, [](I im, A) { return BinNeighbours(im, 0); }},
    {"BIN_1_NACHBARN", "Binär: 1 Nachbar", {}, 200, L, true, nullptr, [](I im, A) { return BinNeighbours(im, 1); }},
    {"BIN_2_NACHBARN", "Binär: 2 Nachbarn", {}, 200, L, true, nullptr, [](I im, A) { return BinNeighbours(im, 2); }},
    {"BIN_3_NACHBARN", "Binär: 3 Nachbarn", {}, 200, L, true, nullptr, [](I im, A) { return BinNeighbours(im, 3); }},
    {"BIN_4_NACHBARN", "Binär: 4 Nachbarn", {}, 200, L, true, nullptr, [](I im, A) { return BinNeighbours(im, 4); }},
    {"BIN_BLOW", "Binär: Blow-Operator", {}, 200, L, true, nullptr, [](I im, A) { return BinBlow(im); }},
    {"BIN_SHRINK", "Binär: Shrink-Operator", {}, 200, L, true, nullptr, [](I im, A) { return BinShrink(im); }},
    {"BIN_RANDPIXEL", "Binär: Randpixel-Operator", {}, 300, L, true, nullptr, [](I im, A) { return BinEdgePixels(im); }},
    // A layer moved on the background (also the re-centring after a turn by
    // any angle), recorded so that replaying reproduces the picture.
    {"EBENE_POS", "Objekt verschieben", kPositionParams, 0, TOpScope::Position, true, nullptr, nullptr},
    // Used by the visual programs only; not recorded in the undo list.
    {"LEINWAND_ERWEITERN", "Leinwand vergrößern", kCanvasParams, 0, L, false, nullptr,
     [](I im, A a) { return EnlargeCanvas(im, a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Colour(4)); }},
    {"HELLIGKEIT", "Helligkeit ändern", kBrightnessParams, 0, L, false, nullptr,
     [](I im, A a) { return AdjustBrightness(im, a.Int(0)); }},
};

} // namespace

std::span<const TOperation> Operations() { return kOperations; }

// The pointer leads into the constant table, so it stays valid for the whole run and is not to be
// freed.
const TOperation* FindOperation(std::string_view code) {
    for (const TOperation& op : kOperations)
        if (op.Code == code) return &op;
    return nullptr;
}

// The result has exactly as many values as the operation declares, so it passes the count check.
// ImageType stays 0 and is for the caller to set.
TOpArgs DefaultArgs(const TOperation& op) {
    TOpArgs args;
    for (const TParamDecl& p : op.Params) args.Values.push_back(p.Default);
    return args;
}

TOpResult ApplyOperation(const TOperation& op, TPixelImage& image, const TOpArgs& args) {
    if (!op.Routine) return TOpResult::Done;
    // Refuse leaves the lambda by an exception, which RunOp turns into Unchanged. Only the checks
    // run inside; the routine is called afterwards and answers for its own failures.
    const TOpResult checked = RunOp(op.Code.data(), [&] {
        if (args.Values.size() != op.Params.size())
            Refuse(std::string(op.Code) + ": " + std::to_string(op.Params.size()) + " Parameter erwartet, " +
                   std::to_string(args.Values.size()) + " erhalten");
        for (std::size_t i = 0; i < op.Params.size(); ++i) {
            const TParamDecl& p = op.Params[i];
            const double v = args.Values[i];
            const bool whole = p.Kind != TParamKind::Real;
            // NaN makes both comparisons false, so it needs the finite test. Kinds other than Real
            // must also be whole: 0.5 for a Boolean lies between 0 and 1 and is still refused.
            if (!std::isfinite(v) || v < p.Min || v > p.Max || (whole && v != std::trunc(v)))
                Refuse(std::string(op.Code) + ": " + p.Name + " außerhalb von " + std::to_string(p.Min) + " .. " +
                       std::to_string(p.Max));
        }
    });
    if (checked != TOpResult::Done) return checked;
    return op.Routine(image, args);
}

namespace {

// Each prefix is exactly two characters long; ReadParamStrings depends on that when it compares
// and cuts off the first two.
const char* Prefix(TParamKind kind) {
    switch (kind) {
    case TParamKind::Integer: return "I|";
    case TParamKind::Colour: return "C|";
    case TParamKind::Boolean: return "B|";
    case TParamKind::Real: return "R|";
    }
    return "I|";
}

// The whole text must be used up: for "12px" from_chars stores 12 and stops at the p, so the
// result is false although value has changed. Empty text, leading blanks and numbers too large for
// T fail as well.
template <class T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
    const char* end = text.data() + text.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(text.data(), end, value);
    else
        r = std::from_chars(text.data(), end, value, base);
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

// A whole number with an optional minus sign (from_chars takes no plus).
bool ParseWhole(std::string_view text, std::int64_t& value) { return ParseNumber(text, value); }

// A real written with a point or a decimal comma.
bool ParseReal(std::string_view text, double& value) {
    std::string s(text);
    // from_chars knows only the point. "0,5" becomes 0.5, while "1.000,5" turns into "1.000.5" and
    // fails because reading stops at the second point.
    std::replace(s.begin(), s.end(), ',', '.');
    return ParseNumber(std::string_view(s), value) && std::isfinite(value);
}

} // namespace

std::vector<std::string> WriteParamStrings(const TOperation& op, const TOpArgs& args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < op.Params.size(); ++i) {
        const TParamKind kind = op.Params[i].Kind;
        std::string s = Prefix(kind);
        if (kind == TParamKind::Boolean) {
            s += args.Bool(i) ? "TRUE" : "FALSE";
        } else if (kind == TParamKind::Real) {
            // The shortest form of a double needs at most 24 characters, so the buffer cannot run
            // out. to_chars writes no terminator, hence the append up to r.ptr.
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, args.Real(i)); // shortest round-trip form
            s.append(buf, r.ptr);
        } else {
            // Colours are written in decimal too, so 0xFFFFFF becomes "C|16777215". A missing
            // value is written as 0, not as the default.
            s += std::to_string(static_cast<std::int64_t>(i < args.Values.size() ? args.Values[i] : 0.0));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Surplus strings are ignored and ranges are not checked. A direction stored as "X|4" has the
// wrong prefix and reads as 0, which ApplyOperation then refuses because the minimum is 1.
TOpArgs ReadParamStrings(const TOperation& op, const std::vector<std::string>& strings) {
    TOpArgs args = DefaultArgs(op);
    for (std::size_t i = 0; i < op.Params.size() && i < strings.size(); ++i) {
        const TParamKind kind = op.Params[i].Kind;
        const std::string_view s = strings[i];
        const bool prefixed = s.substr(0, 2) == Prefix(kind);
        const std::string_view value = prefixed ? s.substr(2) : std::string_view{};
        double v = 0.0;
        if (kind == TParamKind::Boolean) {
            // Looser than the other kinds: a leading B and TRUE anywhere in the string are enough,
            // but lower-case "true" reads as false.
            v = !s.empty() && s[0] == 'B' && s.find("TRUE") != std::string_view::npos ? 1.0 : 0.0;
        } else if (kind == TParamKind::Real) {
            // The reset matters because a failed parse can leave a number behind: "R|1.5x" stores
            // 1.5 before it fails.
            if (!prefixed || !ParseReal(value, v)) v = 0.0;
        } else {
            std::int64_t n = 0;
            v = prefixed && ParseWhole(value, n) ? static_cast<double>(n) : 0.0;
        }
        args.Values[i] = v;
    }
    return args;
}

bool ParseArgs(const TOperation& op, const std::vector<std::string>& texts, TOpArgs& args, std::string& error) {
    args = DefaultArgs(op);
    // Checked before the loop so that op.Params[i] stays in bounds. On any failure args is already
    // overwritten, with defaults and the values read so far.
    if (texts.size() > op.Params.size()) {
        error = std::string(op.Code) + " nimmt " + std::to_string(op.Params.size()) + " Parameter";
        return false;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TParamDecl& p = op.Params[i];
        std::string t = texts[i];
        bool ok = false;
        double v = 0.0;
        std::int64_t n = 0;
        switch (p.Kind) {
        case TParamKind::Integer:
            ok = ParseWhole(t, n);
            v = double(n);
            break;
        case TParamKind::Colour:
            // from_chars does not accept the 0x prefix even in base 16, so it is cut off.
            // "0xFF0000" gives 16711680, which is blue in this byte order. A bare "0x" goes to the
            // decimal branch and fails there.
            if (t.size() > 2 && (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0))
                ok = ParseNumber(std::string_view(t).substr(2), n, 16);
            else
                ok = ParseWhole(t, n);
            v = double(n);
            break;
        case TParamKind::Boolean: {
            // tolower is undefined for negative values other than EOF, so characters such as
            // umlauts must pass through unsigned char.
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            ok = t == "true" || t == "false" || t == "1" || t == "0";
            v = (t == "true" || t == "1") ? 1.0 : 0.0;
            break;
        }
        case TParamKind::Real:
            // A decimal comma is refused here, although ReadParamStrings accepts one.
            ok = ParseNumber(std::string_view(t), v) && std::isfinite(v);
            break;
        }
        if (!ok) {
            error = std::string(op.Code) + ": '" + texts[i] + "' ist kein Wert für " + p.Name;
            return false;
        }
        args.Values[i] = v;
    }
    return true;
}

} // namespace orv
