/*
 * Describes the effect dialogs as constant tables and turns them into numbers for a given picture.
 * A dialog found by its operation code lists its fields; EffectFieldRange combines each field with
 * the operation's parameter declaration into limits and a start value. FitPreview yields the scale
 * that PreviewArgs then uses to shrink lengths, so the preview resembles the full-size result.
 * Nothing here changes shared state: the tables are constexpr and the functions return new values.
 */
#include "processing/effectsetup.h"

#include "processing/viewscale.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

using B = TFieldBound;

// Members left out take the defaults of TEffectField, so a row with only key and label starts at
// the registry's default and keeps its maximum. The width starts at 0 and moves in steps of 5.
constexpr TEffectField kFrameSimpleFields[] = {
    {"breite", "Breite des Rahmens:", B::Value, 0, B::Registry, 0, 5},
    {"farbe", "Hintergrundrahmenfarbe:"},
};
constexpr TEffectField kFrameSoftFields[] = {
    {"breite", "Breite des Rahmens:", B::Value, 0, B::Registry, 0, 5},
    {"farbe", "Hintergrundrahmenfarbe:"},
    {"transparent", "Hintergrund transparent"},
};
// Shown in this order; the values go to the operation by key.
constexpr TEffectField kShadowFields[] = {
    {"breite", "Breite des Schattens:", B::Value, 0, B::Registry, 0, 5},
    {"schattenfarbe", "Farbe des Schattens:", B::Value, 0},
    {"hintergrundfarbe", "Hintergrundfarbe:"},
    {"richtung", "Position:", B::Value, 1},
    {"transparent", "Hintergrund transparent"},
};
// The limits 0 and 360 are degrees; they are compared with the registry's range only after
// EffectFieldRange has converted that from radians.
constexpr TEffectField kRotateFields[] = {
    // The sign is the turning direction, chosen beside the field.
    {"winkel", "Drehwinkel:", B::Value, 0, B::Value, 360, 3, false, 0},
};
// The radius depends on the picture: at 800 x 600 it starts at 300 and may go up to 400, as far as
// the registry's range allows.
constexpr TEffectField kTwirlFields[] = {
    {"winkel", "Winkel (Grad):", B::Value, 0, B::Registry, 0, 5},
    {"radius", "maximaler Radius (Pixel):", B::HalfMinSide, 0, B::HalfMaxSide, 0, 5},
    {"fuellfarbe", "Hintergrundfarbe:"},
    {"transparent", "Hintergrund transparent"},
};
constexpr TEffectField kLincolnFields[] = {
    {"mitte_x", "Position X:", B::HalfWidth, 0, B::Width, 0, 5, false, 0},
    {"mitte_y", "Position Y:", B::HalfHeight, 0, B::Height, 0, 5, false, 0},
    {"winkelschritt", "Winkel (Grad):", B::Value, 2, B::Value, 32, 1},
    {"radiusschritt", "Breite (Pixel):", B::Value, 4, B::Value, 100, 1, true},
};
constexpr TEffectField kFishEyeFields[] = {
    {"fuellfarbe", "Hintergrundrahmenfarbe:"},
    {"transparent", "Hintergrund transparent"},
};

// The order of the rows is the order EffectDialogs hands out. After the fields come
// DegreesWithDirection, GridPage, PictureFailureCode and FailureCode, by position, so a new member
// in the struct must not shift them.
constexpr TEffectDialogSpec kDialogs[] = {
    {"RAHM_EINFACH", "Einfacher Rahmen", kFrameSimpleFields, false, false, 6016, 6019},
    {"RAHM_SOFT", "weicher Rahmen", kFrameSoftFields, false, false, 6046, 6049},
    {"RAHM_SCHLAG", "Schlagschatten", kShadowFields, false, false, 6031, 6034},
    {"RAHM_SOFTSCHLAG", "weicher Schlagschatten", kShadowFields, false, false, 6061, 6064},
    {"ROT_BEL", "Bild drehen...", kRotateFields, true, false, 6076, 6080},
    {"TRANS_TWIST", "Verzerrung: Spirale", kTwirlFields, false, true, 6001, 6005},
    {"TRANS_LINCOLN", "Verzerrung: Lincoln", kLincolnFields, false, false, 6086, 6090},
    {"TRANS_FISHEYE", "Verzerrung: Fisheye", kFishEyeFields, false, false, 6101, 6107},
};

// Serves start values and limits alike; the caller passes the registry's default or maximum as the
// registry argument. Halves are integer divisions made before the conversion to double: a width of
// 801 gives 400, not 400.5.
double BoundValue(TFieldBound bound, double value, double registry, int w, int h) {
    switch (bound) {
    case B::Registry: return registry;
    case B::Value: return value;
    case B::HalfMinSide: return std::min(w, h) / 2;
    case B::HalfMaxSide: return std::max(w, h) / 2;
    case B::Width: return w;
    case B::Height: return h;
    case B::HalfWidth: return w / 2;
    case B::HalfHeight: return h / 2;
    }
    return registry;
}

} // namespace

std::span<const TEffectDialogSpec> EffectDialogs() { return kDialogs; }

const TEffectDialogSpec* FindEffectDialog(std::string_view code) {
    for (const TEffectDialogSpec& d : kDialogs)
        if (code == d.Code) return &d;
    return nullptr;
}

TFieldRange EffectFieldRange(const TOperation& op, const TEffectField& field, int pictureW, int pictureH) {
    const int i = ArgIndex(op, field.Key);
    // A key the operation does not declare gives a range of all zeros.
    if (i < 0) return {};
    const TParamDecl& p = op.Params[i];
    double regMin = p.Min, regMax = p.Max, regDefault = p.Default;
    // Only real-valued angles are converted; angles of another kind keep the registry's numbers.
    if (p.Role == TParamRole::Angle && p.Kind == TParamKind::Real) {
        // The registry holds radians; the field shows degrees.
        constexpr double kDeg = 180 / std::numbers::pi;
        regMin *= kDeg;
        regMax *= kDeg;
        regDefault *= kDeg;
    }
    TFieldRange r;
    // The default Lowest is minus infinity, so a field that sets none leaves the registry's
    // minimum in force.
    r.Min = std::max(regMin, field.Lowest);
    // A declared limit only narrows the registry's range.
    r.Max = std::min(regMax, BoundValue(field.Limit, field.LimitValue, regMax, pictureW, pictureH));
    // A tiny picture can push the limit below the minimum: at 1 x 1 half a side is 0. The minimum
    // then wins, which also keeps the bounds in the order std::clamp requires.
    if (r.Max < r.Min) r.Max = r.Min;
    r.Start = std::clamp(BoundValue(field.Start, field.StartValue, regDefault, pictureW, pictureH), r.Min, r.Max);
    return r;
}

TPreviewFit FitPreview(int pictureW, int pictureH, int boxW, int boxH) {
    if (pictureW <= 0 || pictureH <= 0 || boxW <= 0 || boxH <= 0) return {};
    // The larger ratio makes both sides fit: 800 x 600 in a 200 x 200 box gives max(4, 3) = 4 and
    // thus 200 x 150. A picture smaller than the box gets a scale below 1 and is enlarged.
    const double scale = std::max(static_cast<double>(pictureW) / boxW, static_cast<double>(pictureH) / boxH);
    TPreviewFit fit;
    fit.Scale = scale;
    // The lower bound keeps very flat pictures visible: 1000 x 1 in a 100 x 100 box has scale 10,
    // and the height 0.1 would truncate to 0. The upper bound keeps the result inside the box.
    fit.Width = std::clamp(static_cast<int>(pictureW / scale), 1, boxW);
    fit.Height = std::clamp(static_cast<int>(pictureH / scale), 1, boxH);
    return fit;
}

TOpArgs PreviewArgs(const TEffectDialogSpec& dialog, const TOpArgs& args, double scale) {
    TOpArgs out = args;
    // Written as a negation so that NaN is caught as well as 0 and negative scales.
    if (!(scale > 0)) scale = 1;
    for (std::size_t i = 0; i < args.Params.size() && i < out.Values.size(); ++i) {
        const TParamDecl& p = args.Params[i];
        double& v = out.Values[i];
        if (p.Role == TParamRole::Flag && std::string_view(p.Key) == "transparent") {
            v = 0;
            continue;
        }
        if (p.Role != TParamRole::Length) continue;
        // A length without a field in this dialog stays false here and is scaled.
        bool unscaled = false;
        for (const TEffectField& f : dialog.Fields)
            if (f.Key == std::string_view(p.Key)) unscaled = f.Unscaled;
        if (unscaled) continue;
        const double scaled = std::trunc(v / scale);
        // With scale 4, 10 becomes 2, 3 becomes 1 instead of 0, and 0 stays 0. The clamp comes
        // last, so the parameter's own range has the final say.
        v = (v > 0 && scaled < 1) ? 1 : scaled;
        v = std::clamp(v, p.Min, p.Max);
    }
    return out;
}

Bitmap24 GridPicture(int w, int h) {
    Bitmap24 grid;
    grid.SetSize(w, h);
    // A line of the 3-pixel pen centred on x (or y) from a to b.
    auto vertical = [&](int x, int a, int b) { FillRect(grid, x - 1, a - 1, x + 2, b + 2, 0); };
    // FillRect's right and bottom bounds are exclusive, hence + 2 for a pen reaching one pixel to
    // each side. The line also runs one pixel past both ends, which closes the corners of the
    // border.
    auto horizontal = [&](int y, int a, int b) { FillRect(grid, a - 1, y - 1, b + 2, y + 2, 0); };
    vertical(2, 2, h - 2);
    vertical(w - 2, 2, h - 2);
    horizontal(2, 2, w - 2);
    horizontal(h - 2, 2, w - 2);
    for (int i = 1; i <= 9; ++i) {
        // Dividing first keeps the spacing even and leaves the remainder at the far edge: for w =
        // 205 the vertical lines stand at 20, 40 up to 180. Below 10 pixels the step is 0 and
        // these lines all fall on 0.
        horizontal(h / 10 * i, 2, w - 2);
        vertical(w / 10 * i, 2, h - 2);
    }
    return grid;
}

} // namespace orv
