/*
 * Copies layers, renders their two list icons and names their kinds. BuildIcons reads only the
 * layer's picture and goes through ScaledCopy, so it has to be called again whenever the picture
 * changes.
 */
#include "processing/worklayer.h"

#include "processing/opsupport.h"
#include "processing/pixels.h"

#include <algorithm>

namespace orv {

using namespace ops;

// Copies member by member because the copy constructor is deleted; a new member of TWorkLayer must
// be added here too, or clones silently get its default.
TWorkLayer TWorkLayer::Clone() const {
    TWorkLayer c;
    c.Image = Image;
    c.Icon = Icon;
    c.IconSelected = IconSelected;
    c.X = X;
    c.Y = Y;
    c.Kind = Kind;
    c.Visible = Visible;
    c.Changed = Changed;
    c.Name = Name;
    c.StoredIn = StoredIn;
    return c;
}

Bitmap24 ScaledCopy(const Bitmap24& source, int width, int height) {
    // Starts out white, and stays so if the size fails FitsScaleNearest, which is tested before
    // the casts to 16 bits.
    Bitmap24 out = Sized<3>(width, height, 255);
    // An empty source leaves the copy white.
    if (!source.Empty() && FitsScaleNearest({width, height}))
        ScaleNearestInto(source, out, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    return out;
}

void TWorkLayer::BuildIcons() {
    auto build = [&](TColour background) {
        Bitmap24 icon = Sized<3>(kLayerIconWidth, kLayerIconHeight, 255);
        FillColour(icon, background);
        // Black 1-pixel frame.
        FillRect(icon, 0, 0, kLayerIconWidth, 1, 0);
        FillRect(icon, 0, kLayerIconHeight - 1, kLayerIconWidth, kLayerIconHeight, 0);
        FillRect(icon, 0, 0, 1, kLayerIconHeight, 0);
        FillRect(icon, kLayerIconWidth - 1, 0, kLayerIconWidth, kLayerIconHeight, 0);
        if (!Image.Picture.Empty()) {
            const int areaW = kLayerIconWidth - 10, areaH = kLayerIconHeight - 10;
            // The smaller ratio makes both sides fit the 54 x 40 area: 540 x 200 gives 0.1, hence
            // 54 x 20 drawn at (5, 15).
            const double scale = std::min(double(areaW) / Image.Width(), double(areaH) / Image.Height());
            // The lower bound keeps extreme shapes visible: 5000 x 10 would otherwise get a height
            // of 0.
            const int w = std::clamp(int(Image.Width() * scale), 1, areaW);
            const int h = std::clamp(int(Image.Height() * scale), 1, areaH);
            DrawAt(icon, ScaledCopy(Image.Picture, w, h), (kLayerIconWidth - w) / 2, (kLayerIconHeight - h) / 2);
        }
        return icon;
    };
    Icon = build(0xFADEDA);
    IconSelected = build(0xE3AAA1);
}

QString LayerKindLabel(std::int32_t kind) {
    switch (kind) {
    case kLayerBackground: return QStringLiteral("Art: Hintergrund");
    case kLayerPhoto: return QStringLiteral("Art: Foto");
    case kLayerGraphic: return QStringLiteral("Art: Graphik");
    case kLayerText: return QStringLiteral("Art: Text");
    default: return QStringLiteral("Art: unbekannt");
    }
}

} // namespace orv
