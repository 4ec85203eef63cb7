#pragma once
// The kinds of visual-program components: one table, keyed by the code kept
// under "Typ" in both stored forms. A row says what the palette offers
// (caption, group), the ports of the component and how a run executes it:
// one registry operation with fixed arguments, or one of the few kinds the
// run handles itself (passing pictures on, copying, drawing over).
//
// The codes are stored in .vis files and archive rows and never change; the
// names of the constants and the captions say what a kind does.
#include <initializer_list>
#include <span>
#include <utility>

namespace orv {

enum TVisKindCode : int {
    kVisStart = 1,
    kVisEnde = 2,
    kVisBildLaden = 3,
    kVisBildSpeichern = 4,
    kVisOrangeFilter = 5,
    kVisZweiKopien = 6,
    kVisAddieren = 7,
    kVisUebereinander = 8,
    kVisObenVergroessern = 9,
    kVisUntenVergroessern = 10,
    kVisLinksVergroessern = 11,
    kVisRechtsVergroessern = 12,
    kVisEinfacherRahmen = 13,
    kVisHelligkeitPlus25 = 14,
    kVisHelligkeitPlus50 = 15,
    kVisHelligkeitPlus75 = 16,
    kVisHelligkeitMinus25 = 17,
    kVisHelligkeitMinus50 = 18,
    kVisHelligkeitMinus75 = 19,
};

// How a run executes a kind.
enum class TVisHandler {
    None,      // ports only: never runs, so what follows it waits ("Bild laden", "Bild speichern", "Addieren")
    Start,     // the run's source picture into a new slot
    Ende,      // the picture at input 0 becomes the result
    TwoCopies, // input 0 passed on at output 0, an independent copy at output 1
    DrawOver,  // the picture at input 1 drawn over the one at input 0
    Operation, // the registry operation Operation with Args on the picture at input 0
};

struct TVisKind {
    int Typ;
    const char* Caption; // German, as the palette and the component show it
    int Inputs;
    int Outputs;
    TVisHandler Handler;
    const char* Operation;             // registry code for TVisHandler::Operation, else null
    std::initializer_list<std::pair<const char*, double>> Args; // operation arguments by key; the rest keep their defaults
    const char* Group;                  // palette group; null: not offered (placed with every new program)
    const char* SubGroup;               // palette sub-group within the group; null: directly in the group
};

// Every kind, in code order (row i has code i + 1).
std::span<const TVisKind> VisKinds();
// The row of a kind code; null for a code in no row (0, negative, unknown).
const TVisKind* FindVisKind(int typ);

} // namespace orv
