#pragma once
// Where the editor draws a visual program, without a window: the size of a
// component's control, its port squares, and what a point of the surface
// hits. The editor paints exactly these rectangles and asks HitTest for
// every press and release, so what the user sees is what the mouse hits.
//
// A control is kVisControlWidth x kVisControlHeight. Its n ports on an edge
// (inputs along the top, outputs along the bottom) are kVisPortSize squares
// kVisPortPitch apart, centred as a group: the group spans 15 n - 5 pixels
// and starts at (width - span) / 2. Rectangles are QRect (inclusive
// right/bottom as Qt keeps them); a hit is a pixel inside one.
#include "visdocument.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace orv {

inline constexpr int kVisControlWidth = 120;
inline constexpr int kVisControlHeight = 40;
inline constexpr int kVisPortSize = 10;
inline constexpr int kVisPortPitch = 15;
// How far from a connection's line a point still hits it.
inline constexpr int kVisLineTolerance = 3;

// The control of a component of that kind (every kind has the same size).
QSize VisControlSize(int kind);
// The port squares within the control (control's top-left is 0, 0); an empty
// rectangle for an index the kind does not have.
QRect VisInputRect(int kind, int index);
QRect VisOutputRect(int kind, int index);
// The same on the surface, for a component placed there.
QRect VisControlRect(const TORVInVisibleVisKomp& k);
QRect VisInputRect(const TORVInVisibleVisKomp& k, int index);
QRect VisOutputRect(const TORVInVisibleVisKomp& k, int index);

enum class TVisHitPart { None, Body, Input, Output, Connection };

struct TVisHit {
    TVisHitPart Part = TVisHitPart::None;
    int KompId = 0; // the component hit (Body, Input, Output); 0 otherwise
    int Index = -1; // the port (Input, Output) or the connection's position (Connection)
    friend bool operator==(const TVisHit&, const TVisHit&) = default;
};

// Makes the document a new program on a surface of that size: emptied, then
// "Start" (identifier 1) centred at the top and "Ende" (2) centred at the
// bottom, 10 pixels from the edges.
void VisNewProgram(TVisDocument& document, QSize surface);

// What a point of a control of that kind hits, in control coordinates:
// a port square, the body, or None outside the control.
TVisHit HitControl(int kind, QPoint local);
// What a point of the surface hits: the control of the last created
// component that contains it (the one painted on top), else a connection's
// line within kVisLineTolerance (the last in the list), else None.
TVisHit HitTest(const TVisDocument& document, QPoint surface);

} // namespace orv
