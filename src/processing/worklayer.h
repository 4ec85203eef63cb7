#pragma once
// One layer of a work image: its pixels with their masks, its list icons, its
// place on the background and its bookkeeping for the undo list. A layer is a
// plain value that is moved, never copied by accident: copies go through
// Clone().
#include "processing/pixelimage.h"

#include <QString>
#include <cstdint>

namespace orv {

// Kind of a layer.
enum : std::int32_t { kLayerBackground = 0, kLayerPhoto = 1, kLayerGraphic = 2, kLayerText = 3 };

struct TWorkLayer {
    TPixelImage Image;
    Bitmap24 Icon;         // list icon, 64 x 50, on 0xFADEDA
    Bitmap24 IconSelected; // the same on 0xE3AAA1
    std::uint16_t X = 0, Y = 0; // top-left corner on the background
    std::int32_t Kind = kLayerBackground;
    bool Visible = true;
    bool Changed = true;        // changed since it was last stored in a snapshot
    QString Name;               // at most 25 characters
    std::int32_t StoredIn = 0;  // snapshot that holds the stored content

    TWorkLayer() = default;
    TWorkLayer(TWorkLayer&&) = default;
    TWorkLayer& operator=(TWorkLayer&&) = default;
    TWorkLayer(const TWorkLayer&) = delete;
    TWorkLayer& operator=(const TWorkLayer&) = delete;

    TWorkLayer Clone() const;
    // Rebuilds both icons from the picture: a black 1-pixel frame, the
    // picture scaled into it with a 5-pixel margin keeping its aspect ratio.
    void BuildIcons();
};

inline constexpr int kLayerIconWidth = 64;
inline constexpr int kLayerIconHeight = 50;
inline constexpr int kLayerNameLength = 25;

// "Art: Hintergrund", "Art: Foto", "Art: Graphik", "Art: Text", else "Art: unbekannt".
QString LayerKindLabel(std::int32_t kind);

// Nearest-neighbour copy of source at width x height (target row y takes
// source row Trunc(y * sh / dh), likewise the columns).
Bitmap24 ScaledCopy(const Bitmap24& source, int width, int height);

} // namespace orv
