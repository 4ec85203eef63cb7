/*
 * Gives each organising command its own 16-bit number, so that the number alone tells the commands
 * apart. No two constants here share a value, and a new one has to keep it that way. The values
 * ascend but leave gaps, so none can be derived from its neighbour or from its place in the list.
 */
#pragma once
// Error-log codes of the organising commands of the main window (layer 2):
// categories, keywords, searches, favourites, similar pictures, dialogs.
#include <cstdint>

namespace orv::organisecodes {

inline constexpr std::uint16_t kNeueRubrik = 2022;
inline constexpr std::uint16_t kSchlagwortLoeschen = 2034;
inline constexpr std::uint16_t kSchlagwortEntfernen = 2035;
inline constexpr std::uint16_t kNeuesSchlagwort = 2516;
inline constexpr std::uint16_t kVisproEditor = 2517;
inline constexpr std::uint16_t kSchlagwortBaum = 2518;
inline constexpr std::uint16_t kSchlagwortAuswaehlen = 2520;
inline constexpr std::uint16_t kBildMerkmale = 2530;
inline constexpr std::uint16_t kAehnlicheBilder = 2531;
inline constexpr std::uint16_t kRubrikUmbenennen = 2534;
inline constexpr std::uint16_t kFavoritenAnzeigen = 2537;
inline constexpr std::uint16_t kEinfacheSuche = 2540;
inline constexpr std::uint16_t kSucheStart = 2541;
inline constexpr std::uint16_t kAutoSchlagworte = 2542;
inline constexpr std::uint16_t kSchlagwortUmbenennen = 2543;
inline constexpr std::uint16_t kSchlagwortLoeschenKnopf = 2544;
inline constexpr std::uint16_t kSchlagwortDeselect = 2545;
inline constexpr std::uint16_t kErweiterteSuche = 2546;
inline constexpr std::uint16_t kRubrikLoeschen = 2547;
inline constexpr std::uint16_t kBaumAktualisieren = 2552;
inline constexpr std::uint16_t kSucheSchliessen = 2553;
inline constexpr std::uint16_t kVisproZuweisen = 2554;
// Pressing, releasing and moving have separate codes, numbered in that order: 2556, 2557, then
// 2558 for the move, not in the order in which a drag runs.
inline constexpr std::uint16_t kDragPress = 2556;
inline constexpr std::uint16_t kDragRelease = 2557;
inline constexpr std::uint16_t kDragMove = 2558;
inline constexpr std::uint16_t kWoerterbuch = 2560;

} // namespace orv::organisecodes
