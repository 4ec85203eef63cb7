/*
 * Holds the fixed table of image operations and the code that finds an entry, fills its arguments,
 * checks them and runs its routine. Arguments travel as a plain list of doubles in declared order;
 * a key is turned into a position through the bound Params, so a TOpArgs without Params reads as 0
 * throughout. DefaultArgs, ReadParamStrings and ParseArgs build such a list, from the table's
 * defaults, from undo strings or from typed text. None of the three checks ranges: ApplyOperation
 * does so through CheckArgs before it calls the routine. The Type... functions separately predict
 * the image type an operation leaves and touch no pixels.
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

// Linear search comparing text, not pointers. With Params unbound the loop does not run and the
// result is -1, which the readers turn into 0 and Set into false.
int TOpArgs::Index(std::string_view key) const {
    for (std::size_t i = 0; i < Params.size(); ++i)
        if (key == Params[i].Key) return int(i);
    return -1;
}

// Values outside the target type saturate (ranges are checked before any
// routine runs; this only keeps the conversion defined).
int TOpArgs::Int(std::string_view key) const {
    // Real has already turned NaN into 0, so the clamp gets an ordered value and the cast is
    // defined even for infinities. The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    const double v = Real(key);
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}
TColour TOpArgs::Colour(std::string_view key) const {
    // Negative values become 0 instead of wrapping round to a large colour.
    return static_cast<TColour>(std::clamp(Real(key), 0.0, 4294967295.0));
}
// Anything but 0 counts as true, so 0.5 would too; CheckArgs lets only 0 and 1 through for the
// declared flags.
bool TOpArgs::Bool(std::string_view key) const { return Real(key) != 0.0; }
double TOpArgs::Real(std::string_view key) const {
    const int i = Index(key);
    // Three cases read as 0: an undeclared key, a Values list shorter than Params, and NaN, which
    // is the one value that does not equal itself.
    if (i < 0 || std::size_t(i) >= Values.size() || !(Values[std::size_t(i)] == Values[std::size_t(i)])) return 0.0;
    return Values[std::size_t(i)];
}
bool TOpArgs::Set(std::string_view key, double value) {
    const int i = Index(key);
    if (i < 0) return false;
    // Makes position i exist before it is written. The slots added here hold 0, not the declared
    // defaults: setting "farbe" on an empty list bound to kFrameSimpleParams leaves "breite" at 0
    // instead of 20. Start from DefaultArgs to keep the defaults.
    if (Values.size() < Params.size()) Values.resize(Params.size(), 0.0);
    Values[std::size_t(i)] = value;
    return true;
}

namespace {

using K = TParamKind;
using R = TParamRole;

// Shared parameter ranges.
constexpr double kSide = 65535;
// Three colour bytes; a value with anything in the top byte of 0x00BBGGRR is out of range and
// refused.
constexpr double kColourMax = 0xFFFFFF;
// Frame and shadow widths: what the frame dialogs offer.
constexpr double kFrameWidth = 500;
// A full turn either way, in radians (the rotation dialog gives 0..360 degrees).
constexpr double kFullTurn = 2 * std::numbers::pi;

// The position is the value minus the parameter's Min. "richtung" starts at 1, so "links oben" is
// 1 and "rechts unten" is 4, the default.
constexpr const char* kDirectionLabels[] = {"links oben", "rechts oben", "links unten", "rechts unten"};
// Order tied to ToBinary: value 0 binarises, value 1 stops at the grey picture.
constexpr const char* kBinaryModeLabels[] = {"Schwellwert 50%", "nur Graustufen"};
// The order must match the variants 0 to 3 that IMGTYP_GRAU hands to GreyVariantWeights.
constexpr const char* kGreyVariantLabels[] = {"Graustufen", "Graustufen 1", "Hoher Kontrast", "Normaler Kontrast"};

// The order of the rows in this and the following lists is the order of the undo list's parameter
// strings, which carry no keys. Swapping two rows would make strings written earlier land on the
// wrong parameters.
constexpr TParamDecl kFrameSimpleParams[] = {
    {"breite", "Breite", K::Integer, R::Length, 20, 0, kFrameWidth},
    {"farbe", "Farbe", K::Colour, R::Colour, 0xFFFFFF, 0, kColourMax},
};
constexpr TParamDecl kFrameSoftParams[] = {
    {"breite", "Breite", K::Integer, R::Length, 20, 0, kFrameWidth},
    {"farbe", "Farbe", K::Colour, R::Colour, 0xFFFFFF, 0, kColourMax},
    {"transparent", "transparent", K::Boolean, R::Flag, 0, 0, 1},
};
constexpr TParamDecl kShadowParams[] = {
    {"breite", "Breite", K::Integer, R::Length, 10, 0, kFrameWidth},
    {"schattenfarbe", "Schattenfarbe", K::Colour, R::Colour, 0x808080, 0, kColourMax},
    {"hintergrundfarbe", "Hintergrundfarbe", K::Colour, R::Colour, 0xFFFFFF, 0, kColourMax},
    {"richtung", "Richtung", K::Integer, R::Choice, 4, 1, 4, kDirectionLabels},
    {"transparent", "transparent", K::Boolean, R::Flag, 0, 0, 1},
};
// The default weights add up to 100. Each weight is checked on its own, so negative ones and sums
// other than 100 pass CheckArgs.
constexpr TParamDecl kGreyParams[] = {
    {"rot", "Rot", K::Integer, R::Number, 30, -1000, 1000},
    {"gruen", "Grün", K::Integer, R::Number, 59, -1000, 1000},
    {"blau", "Blau", K::Integer, R::Number, 11, -1000, 1000},
};
// The one real-valued parameter in the table: it is stored in radians and may have a fraction,
// while "winkel" of the twirl is in whole degrees.
constexpr TParamDecl kAngleParams[] = {
    {"winkel", "Winkel (Bogenmaß)", K::Real, R::Angle, 0, -kFullTurn, kFullTurn},
};
// The radius starts at 1, so a radius of 0 is refused before Twirl is called.
constexpr TParamDecl kTwirlParams[] = {
    {"winkel", "Winkel (Grad)", K::Integer, R::Angle, 90, -720, 720},
    {"radius", "Radius", K::Integer, R::Length, 100, 1, kSide},
    {"fuellfarbe", "Füllfarbe", K::Colour, R::Colour, 0xFFFFFF, 0, kColourMax},
    {"transparent", "transparent", K::Boolean, R::Flag, 0, 0, 1},
};
// The centre may lie outside the picture, from -65535 to 131070. Both steps start at 1, so a step
// of 0 does not reach Lincoln.
constexpr TParamDecl kLincolnParams[] = {
    {"mitte_x", "Mitte x", K::Integer, R::Length, 0, -kSide, 2 * kSide},
    {"mitte_y", "Mitte y", K::Integer, R::Length, 0, -kSide, 2 * kSide},
    {"winkelschritt", "Winkelschritt", K::Integer, R::Angle, 10, 1, 360},
    {"radiusschritt", "Radiusschritt", K::Integer, R::Length, 10, 1, kSide},
};
constexpr TParamDecl kFishEyeParams[] = {
    {"fuellfarbe", "Füllfarbe", K::Colour, R::Colour, 0xFFFFFF, 0, kColourMax},
    {"transparent", "transparent", K::Boolean, R::Flag, 0, 0, 1},
};
// The two constants between colour and pen width are recorded and ignored.
constexpr TParamDecl kLineParams[] = {
    {"x1", "x1", K::Integer, R::Length, 0, -kSide, 2 * kSide},
    {"y1", "y1", K::Integer, R::Length, 0, -kSide, 2 * kSide},
    {"x2", "x2", K::Integer, R::Length, 0, -kSide, 2 * kSide},
    {"y2", "y2", K::Integer, R::Length, 0, -kSide, 2 * kSide},
    {"farbe", "Farbe", K::Colour, R::Colour, 0, 0, kColourMax},
    {"konstante0", "(0)", K::Integer, R::Number, 0, -2147483648.0, 2147483647.0},
    {"konstante4", "(4)", K::Integer, R::Number, 4, -2147483648.0, 2147483647.0},
    {"stiftbreite", "Stiftbreite", K::Integer, R::Length, 3, 1, 100},
};
constexpr TParamDecl kPositionParams[] = {
    {"x", "x", K::Integer, R::Length, 0, 0, kSide},
    {"y", "y", K::Integer, R::Length, 0, 0, kSide},
};
// The Choice range 0..1 must grow together with its label array, and ToBinary treats every value
// but 0 alike.
constexpr TParamDecl kModeParams[] = {
    {"modus", "Modus", K::Integer, R::Choice, 0, 0, 1, kBinaryModeLabels},
};
constexpr TParamDecl kVariantParams[] = {
    {"variante", "Variante", K::Integer, R::Choice, 0, 0, 3, kGreyVariantLabels},
};
constexpr TParamDecl kCanvasParams[] = {
    {"oben", "oben", K::Integer, R::Length, 30, 0, kSide},
    {"unten", "unten", K::Integer, R::Length, 0, 0, kSide},
    {"links", "links", K::Integer, R::Length, 0, 0, kSide},
    {"rechts", "rechts", K::Integer, R::Length, 0, 0, kSide},
    {"farbe", "Farbe", K::Colour, R::Colour, 0xFFFFFF, 0, kColourMax},
};
constexpr TParamDecl kBrightnessParams[] = {
    {"versatz", "Versatz", K::Integer, R::Number, 25, -255, 255},
};

// Which colours keep an image type: every colour fits RGB, a grey one fits
// grey, only white fits binary.
using T = TImageType;
// The mask drops the unused top byte first. For example 0x808080 fits grey because its three bytes
// agree, but not binary; black does not fit binary either.
bool Fits(TColour c, T type) {
    c &= 0xFFFFFF;
    if (type == T::Grey) return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
    if (type == T::Binary) return c == 0xFFFFFF;
    return true;
}
bool GreyOrBinary(T t) { return t == T::Grey || t == T::Binary; }

// An RGB picture stays RGB, as any colour fits it. A binary one stays binary only with a white
// frame; with 0x808080 it becomes RGB, while a grey one stays grey.
T TypeFrameSimple(T t, const TOpArgs& a) { return Fits(a.Colour("farbe"), t) ? t : T::Rgb; }
// A binary picture does not stay binary here: with a white or transparent edge it becomes grey,
// otherwise RGB.
T TypeFrameSoft(T t, const TOpArgs& a) {
    const bool keep = a.Bool("transparent") || Fits(a.Colour("farbe"), t);
    if (GreyOrBinary(t)) return keep ? T::Grey : T::Rgb;
    return t;
}
// Whether the shadow's colours fit the type: the background colour counts
// only when it is not transparent.
bool ShadowFits(T t, const TOpArgs& a) {
    return Fits(a.Colour("schattenfarbe"), t) && (a.Bool("transparent") || Fits(a.Colour("hintergrundfarbe"), t));
}
// The conditional operator binds last, so the whole "or" is its condition. With the default
// colours 0x808080 and 0xFFFFFF a grey picture stays grey and a binary one becomes RGB.
T TypeShadow(T t, const TOpArgs& a) { return !GreyOrBinary(t) || ShadowFits(t, a) ? t : T::Rgb; }
// Differs from TypeShadow only for binary pictures: where the colours fit, the result is grey
// instead of binary.
T TypeSoftShadow(T t, const TOpArgs& a) {
    if (t != T::Binary) return TypeShadow(t, a);
    return ShadowFits(t, a) ? T::Grey : T::Rgb;
}
// Distortions whose outside fill is the colour "fuellfarbe".
T TypeFill(T t, const TOpArgs& a) {
    // A transparent fill leaves the type alone, so the fill colour is not even looked at.
    if (!GreyOrBinary(t) || a.Bool("transparent")) return t;
    return Fits(a.Colour("fuellfarbe"), t) ? t : T::Rgb;
}
T TypeBinaryToGrey(T t, const TOpArgs&) { return t == T::Binary ? T::Grey : t; }
T TypeRgb(T, const TOpArgs&) { return T::Rgb; }
T TypeGrey(T, const TOpArgs&) { return T::Grey; }
T TypeBinary(T, const TOpArgs&) { return T::Binary; }

// The colour-mode changes: to binary reduces an RGB picture to grey first
// (equal weights scaled to 255) and binarises in mode 0.
TOpResult ToBinary(TPixelImage& im, const TOpArgs& a, int greyWeight) {
    // ImageType comes from the caller's arguments, not from the picture, and is RGB unless set. It
    // must therefore be filled in before ApplyOperation, or a grey picture goes through the grey
    // step again. If that step is refused, binarising is not tried.
    if (a.ImageType == T::Rgb && GreyWeighted(im, greyWeight, greyWeight, greyWeight) != TOpResult::Done)
        return TOpResult::Unchanged;
    return a.Int("modus") == 0 ? Binarize(im) : TOpResult::Done;
}

// For the changes to RGB: the pixels stay and only TypeRgb reports the new type. Being a real
// routine and not null, it still gets its arguments checked by ApplyOperation.
TOpResult Nothing(TPixelImage&, const TOpArgs&) { return TOpResult::Done; }

using TShadowRoutine = TOpResult (*)(TPixelImage&, int, TColour, TColour, int, bool);
// Shared by the hard and the soft shadow, whose routines have the same signature. It relies on the
// keys of kShadowParams; an operation declared without one of them would read 0 there with no
// error.
TOpResult Shadow(TPixelImage& im, const TOpArgs& a, TShadowRoutine routine) {
    return routine(im, a.Int("breite"), a.Colour("schattenfarbe"), a.Colour("hintergrundfarbe"), a.Int("richtung"),
                   a.Bool("transparent"));
}

constexpr auto L = TOpScope::Layer;
constexpr auto All = TOpScope::AllLayers;
constexpr auto Mark = TOpScope::Marker;
using A = const TOpArgs&;
using I = TPixelImage&;

// Each row fills TOperation in field order; the trailing KeepsCentre is left out where false.
// Codes must be unique, since FindOperation returns the first match. A key used in a lambda must
// be spelled as in the row's parameter list, as a mistyped one compiles and reads as 0. The
// lambdas capture nothing, which is what lets them convert to plain function pointers.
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
     [](I im, A a) { return RotateByAngle(im, a.Real("winkel")); }, true},
    {"FLIP_H", "horizontal Spiegeln", {}, 400, L, true, nullptr, [](I im, A) { return FlipHorizontal(im); }},
    {"FLIP_V", "vertikal Spiegeln", {}, 400, L, true, nullptr, [](I im, A) { return FlipVertical(im); }},
    {"RAHM_EINFACH", "Einfacher Rahmen", kFrameSimpleParams, 250, L, true, TypeFrameSimple,
     [](I im, A a) { return FrameSimple(im, a.Int("breite"), a.Colour("farbe")); }},
    {"RAHM_SOFT", "Weicher Rahmen", kFrameSoftParams, 250, L, true, TypeFrameSoft,
     [](I im, A a) { return FrameSoft(im, a.Int("breite"), a.Colour("farbe"), a.Bool("transparent")); }},
    {"RAHM_SCHLAG", "Schlagschatten", kShadowParams, 250, L, true, TypeShadow,
     [](I im, A a) { return Shadow(im, a, FrameShadow); }},
    {"RAHM_SOFTSCHLAG", "weicher Schlagschatten", kShadowParams, 250, L, true, TypeSoftShadow,
     [](I im, A a) { return Shadow(im, a, FrameSoftShadow); }},
    {"GRAUSTUFEN", "Graustufen-Filter", kGreyParams, 400, L, true, TypeBinaryToGrey,
     [](I im, A a) { return GreyWeighted(im, a.Int("rot"), a.Int("gruen"), a.Int("blau")); }},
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
     [](I im, A a) {
         return PaintLine(im, a.Int("x1"), a.Int("y1"), a.Int("x2"), a.Int("y2"), a.Colour("farbe"), a.Int("stiftbreite"));
     }},
    {"TRANS_TWIST", "Verzerrung: Spirale", kTwirlParams, 500, L, true, TypeFill,
     [](I im, A a) {
         // Degrees to radians: 90 gives about 1.5708. Dividing by 180.0 and not 180 matters,
         // because integer division would turn 90 into 0.
         return Twirl(im, a.Int("winkel") / 180.0 * std::numbers::pi, a.Int("radius"), a.Colour("fuellfarbe"),
                      a.Bool("transparent"));
     }},
    {"TRANS_LINCOLN", "Verzerrung: Lincoln", kLincolnParams, 500, L, true, nullptr,
     [](I im, A a) { return Lincoln(im, a.Int("mitte_x"), a.Int("mitte_y"), a.Int("winkelschritt"), a.Int("radiusschritt")); }},
    {"TRANS_FISHEYE", "Verzerrung: Fish-Eye", kFishEyeParams, 500, L, true, TypeFill,
     [](I im, A a) { return FishEye(im, a.Colour("fuellfarbe"), a.Bool("transparent")); }},
    {"IMGTYP_BINAER", "Farbmodus: Binär", kModeParams, 1000, All, true, TypeBinary,
     [](I im, A a) { return ToBinary(im, a, 255); }},
    {"IMGTYP_GRAU", "Farbmodus: Graustufen", kVariantParams, 1000, All, true, TypeGrey,
     [](I im, A a) {
         // The variant number only selects three weights; the conversion itself is the same
         // GreyWeighted that GRAUSTUFEN uses.
         const TGreyWeights w = GreyVariantWeights(a.Int("variante"));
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
     [](I im, A a) { return EnlargeCanvas(im, a.Int("oben"), a.Int("unten"), a.Int("links"), a.Int("rechts"), a.Colour("farbe")); }},
    {"HELLIGKEIT", "Helligkeit ändern", kBrightnessParams, 0, L, false, nullptr,
     [](I im, A a) { return AdjustBrightness(im, a.Int("versatz")); }},
};

} // namespace

std::span<const TOperation> Operations() { return kOperations; }

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. Test it for null before use, as an unknown code is an ordinary result.
const TOperation* FindOperation(std::string_view code) {
    for (const TOperation& op : kOperations)
        if (op.Code == code) return &op;
    return nullptr;
}

// Binds a temporary TOpArgs just to reuse its key search; its Values stay empty because Index does
// not read them.
int ArgIndex(const TOperation& op, std::string_view key) {
    TOpArgs bound;
    bound.Params = op.Params;
    return bound.Index(key);
}

// Gives one value per declared parameter, the count CheckArgs asks for. ImageType stays at RGB and
// is left to the caller.
TOpArgs DefaultArgs(const TOperation& op) {
    TOpArgs args;
    args.Params = op.Params;
    for (const TParamDecl& p : op.Params) args.Values.push_back(p.Default);
    return args;
}

namespace {

std::string RangeText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

} // namespace

// Reads only args.Values and takes the declarations from op, so args need not be bound. The first
// failing parameter ends the check and is the one named in why.
bool CheckArgs(const TOperation& op, const TOpArgs& args, std::string* why) {
    auto refuse = [&](std::string reason) {
        if (why) *why = std::string(op.Code) + ": " + std::move(reason);
        return false;
    };
    // Must come first: the loop below indexes Values by the declared parameters and relies on
    // equal counts.
    if (args.Values.size() != op.Params.size())
        return refuse(std::to_string(op.Params.size()) + " Parameter erwartet, " + std::to_string(args.Values.size()) +
                      " erhalten");
    for (std::size_t i = 0; i < op.Params.size(); ++i) {
        const TParamDecl& p = op.Params[i];
        const double v = args.Values[i];
        const bool whole = p.Kind != TParamKind::Real;
        // The finite test is needed for NaN, which is neither below Min nor above Max and would
        // pass the two comparisons.
        if (!std::isfinite(v) || v < p.Min || v > p.Max)
            return refuse(std::string(p.Name) + " außerhalb von " + RangeText(p.Min) + " bis " + RangeText(p.Max));
        // Applies to colours and booleans as well. With their range 0..1, booleans are thereby
        // held to exactly 0 or 1.
        if (whole && v != std::trunc(v)) return refuse(std::string(p.Name) + " ist keine ganze Zahl");
    }
    // Clears a reason left from an earlier check, so a caller may reuse one string while the user
    // types.
    if (why) why->clear();
    return true;
}

TOpResult ApplyOperation(const TOperation& op, TPixelImage& image, const TOpArgs& args) {
    // Markers and position changes end here with Done, before their arguments are checked; moving
    // the layer is up to the caller.
    if (!op.Routine) return TOpResult::Done;
    // The check runs inside RunOp so that a refusal comes back as a result; the routine is then
    // not called and the picture stays untouched. Passing Code.data() as a C string works because
    // the codes are string literals and so end in a zero.
    const TOpResult checked = RunOp(op.Code.data(), [&] {
        std::string why;
        if (!CheckArgs(op, args, &why)) Refuse(why);
    });
    if (checked != TOpResult::Done) return checked;
    // Works on a copy because args is const. Rebinding Params makes the routine's keys resolve
    // against this operation, even if the caller filled Values by hand; ImageType is carried
    // along.
    TOpArgs bound = args;
    bound.Params = op.Params;
    return op.Routine(image, bound);
}

namespace {

// Each prefix is exactly two characters, which ReadParamStrings relies on when it cuts them off.
const char* Prefix(TParamKind kind) {
    switch (kind) {
    case TParamKind::Integer: return "I|";
    case TParamKind::Colour: return "C|";
    case TParamKind::Boolean: return "B|";
    case TParamKind::Real: return "R|";
    }
    // Reached only by a value outside the enumeration.
    return "I|";
}

// Succeeds only if the whole text is one number: "12x", " 12", an empty text and an overflowing
// number all fail. After a failure value may still have changed, as "12x" stores 12, so callers
// must go by the result. The base counts for whole numbers only.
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
    // "0,5" is read as 0.5. A thousands separator is not understood: "1.234,5" becomes "1.234.5"
    // and fails at the second point.
    std::replace(s.begin(), s.end(), ',', '.');
    // from_chars also accepts "inf" and "nan", hence the extra finite test.
    return ParseNumber(std::string_view(s), value) && std::isfinite(value);
}

} // namespace

// Writes one string per declared parameter, even if Values is shorter; a missing value is written
// as 0 or FALSE, not as its default.
std::vector<std::string> WriteParamStrings(const TOperation& op, const TOpArgs& args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < op.Params.size(); ++i) {
        const TParamKind kind = op.Params[i].Kind;
        std::string s = Prefix(kind);
        if (kind == TParamKind::Boolean) {
            s += i < args.Values.size() && args.Values[i] != 0.0 ? "TRUE" : "FALSE";
        } else if (kind == TParamKind::Real) {
            char buf[64];
            const double v = i < args.Values.size() ? args.Values[i] : 0.0;
            const auto r = std::to_chars(buf, buf + sizeof buf, v); // shortest round-trip form
            s.append(buf, r.ptr);
        } else {
            // The cast makes the text "20" and not "20.000000", which ReadParamStrings would
            // reject as a whole number and read as 0.
            s += std::to_string(static_cast<std::int64_t>(i < args.Values.size() ? args.Values[i] : 0.0));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Does not fail: surplus strings are ignored and unusable ones become 0. For RAHM_EINFACH, "I|30"
// alone gives width 30 and the default white, while "I|30" followed by "X|5" gives colour 0. Such
// a 0 can lie outside the range, which shows only when CheckArgs runs.
TOpArgs ReadParamStrings(const TOperation& op, const std::vector<std::string>& strings) {
    TOpArgs args = DefaultArgs(op);
    for (std::size_t i = 0; i < op.Params.size() && i < strings.size(); ++i) {
        const TParamKind kind = op.Params[i].Kind;
        const std::string_view s = strings[i];
        // substr on a string shorter than two characters returns what there is, so empty and
        // one-character strings simply count as not prefixed.
        const bool prefixed = s.substr(0, 2) == Prefix(kind);
        const std::string_view value = prefixed ? s.substr(2) : std::string_view{};
        double v = 0.0;
        if (kind == TParamKind::Boolean) {
            // Looser than the other kinds: a leading B and TRUE anywhere after it are enough.
            // Upper case is required, so "B|true" reads as false.
            v = !s.empty() && s[0] == 'B' && s.find("TRUE") != std::string_view::npos ? 1.0 : 0.0;
        } else if (kind == TParamKind::Real) {
            // The reset is needed because a failed parse can leave a partial value: "R|1x" stores
            // 1 before it is rejected.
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
    // The caller's args are replaced at once. After a failure they hold the values read so far and
    // defaults for the rest.
    args = DefaultArgs(op);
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
            // from_chars does not take a 0x prefix, so it is cut off: "0xFF0000" gives 16711680,
            // full blue. A bare "0x" is too short for this branch and fails as a decimal number.
            if (t.size() > 2 && (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0))
                ok = ParseNumber(std::string_view(t).substr(2), n, 16);
            else
                ok = ParseWhole(t, n);
            v = double(n);
            break;
        case TParamKind::Boolean: {
            // Lower-cases the copy, so "TRUE" is accepted and the error message can still quote
            // the text as typed. The unsigned char parameter keeps bytes above 127 from reaching
            // tolower as negative numbers, which would be undefined.
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            ok = t == "true" || t == "false" || t == "1" || t == "0";
            v = (t == "true" || t == "1") ? 1.0 : 0.0;
            break;
        }
        case TParamKind::Real:
            // Goes to ParseNumber directly and not through ParseReal, so a decimal comma is
            // refused here: "0.5" is valid, "0,5" is not.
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
