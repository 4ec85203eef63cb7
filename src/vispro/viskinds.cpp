/*
 * Holds the fixed table of component kinds and looks rows up by code. A row gives caption, input
 * and output counts, a handler and, where the handler is Operation, the operation's name with its
 * preset arguments. Several kinds may share one operation and differ only in those presets, as the
 * four enlarging kinds do. Lookup goes by row position, so the order of the rows is part of the
 * contract.
 */
#include "viskinds.h"

namespace orv {

namespace {

// All 24 bits set, 16777215, which a double holds exactly, so the colour can stand in the same
// argument list as the plain numbers.
constexpr double kWhite = 0xFFFFFF;
constexpr const char* kGeneral = "Allgemein";
// Shared by the four enlarging rows, which keeps the text identical in each.
constexpr const char* kCanvas = "Arbeitsfläche";
constexpr const char* kAdjust = "Anpassen";
constexpr const char* kBrightness = "Helligkeit";

// A static array, so that the argument lists live as long as the table.
const TVisKind kKinds[] = {
    {kVisStart, "Start", 0, 1, TVisHandler::Start, nullptr, {}, nullptr, nullptr},
    {kVisEnde, "Ende", 1, 0, TVisHandler::Ende, nullptr, {}, nullptr, nullptr},
    {kVisBildLaden, "Bild laden", 1, 1, TVisHandler::None, nullptr, {}, kGeneral, nullptr},
    {kVisBildSpeichern, "Bild speichern", 2, 0, TVisHandler::None, nullptr, {}, kGeneral, nullptr},
    {kVisOrangeFilter, "Orange-Filter", 1, 1, TVisHandler::Operation, "GRAUSTUFEN", {{"rot", 78}, {"gruen", 22}, {"blau", 0}}, "Fotographie",
     "Schwarz/Weiss"},
    {kVisZweiKopien, "Zwei Kopien", 1, 2, TVisHandler::TwoCopies, nullptr, {}, kGeneral, "Bild kopieren"},
    {kVisAddieren, "Addieren", 3, 1, TVisHandler::None, nullptr, {}, kGeneral, "Bilder verknüpfen"},
    {kVisUebereinander, "Übereinanderzeichnen", 2, 1, TVisHandler::DrawOver, nullptr, {}, kGeneral,
     "Bilder verknüpfen"},
    {kVisObenVergroessern, "Oben vergrößern", 1, 1, TVisHandler::Operation, "LEINWAND_ERWEITERN",
     {{"oben", 30}, {"unten", 0}, {"links", 0}, {"rechts", 0}, {"farbe", kWhite}}, kCanvas, nullptr},
    {kVisUntenVergroessern, "Unten vergrößern", 1, 1, TVisHandler::Operation, "LEINWAND_ERWEITERN",
     {{"oben", 0}, {"unten", 30}, {"links", 0}, {"rechts", 0}, {"farbe", kWhite}}, kCanvas, nullptr},
    {kVisLinksVergroessern, "Links vergrößern", 1, 1, TVisHandler::Operation, "LEINWAND_ERWEITERN",
     {{"oben", 0}, {"unten", 0}, {"links", 30}, {"rechts", 0}, {"farbe", kWhite}}, kCanvas, nullptr},
    {kVisRechtsVergroessern, "Rechts vergrößern", 1, 1, TVisHandler::Operation, "LEINWAND_ERWEITERN",
     {{"oben", 0}, {"unten", 0}, {"links", 0}, {"rechts", 30}, {"farbe", kWhite}}, kCanvas, nullptr},
    {kVisEinfacherRahmen, "Einfacher Rahmen", 1, 1, TVisHandler::Operation, "RAHM_EINFACH", {{"breite", 30}, {"farbe", kWhite}}, "Rahmen",
     nullptr},
    // Each channel shifted by the amount: these change the brightness.
    {kVisHelligkeitPlus25, "Helligkeit +25", 1, 1, TVisHandler::Operation, "HELLIGKEIT", {{"versatz", 25}}, kAdjust, kBrightness},
    {kVisHelligkeitPlus50, "Helligkeit +50", 1, 1, TVisHandler::Operation, "HELLIGKEIT", {{"versatz", 50}}, kAdjust, kBrightness},
    {kVisHelligkeitPlus75, "Helligkeit +75", 1, 1, TVisHandler::Operation, "HELLIGKEIT", {{"versatz", 75}}, kAdjust, kBrightness},
    {kVisHelligkeitMinus25, "Helligkeit -25", 1, 1, TVisHandler::Operation, "HELLIGKEIT", {{"versatz", -25}}, kAdjust,
     kBrightness},
    {kVisHelligkeitMinus50, "Helligkeit -50", 1, 1, TVisHandler::Operation, "HELLIGKEIT", {{"versatz", -50}}, kAdjust,
     kBrightness},
    {kVisHelligkeitMinus75, "Helligkeit -75", 1, 1, TVisHandler::Operation, "HELLIGKEIT", {{"versatz", -75}}, kAdjust,
     kBrightness},
};

} // namespace

// The view stays valid for the whole run because the table is static; rows come in table order,
// starting with "Start".
std::span<const TVisKind> VisKinds() { return kKinds; }

// Finds the row without a search: code 5 reads kKinds[4], the "Orange-Filter" row. This holds only
// while the codes run from 1 without gaps in the order of the rows, so a new kind belongs at the
// end with the next code; a row inserted in between would shift the ones after it.
const TVisKind* FindVisKind(int typ) {
    // With 19 rows, 0 and 20 both give null. Codes may come from a stored program, so callers have
    // to expect null, as the port counts in visgeometry.cpp do.
    if (typ < 1 || typ > static_cast<int>(std::size(kKinds))) return nullptr;
    return &kKinds[typ - 1];
}

} // namespace orv
