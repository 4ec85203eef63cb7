#pragma once
// The operation registry: every image operation of the editor, the undo list,
// the visual programs and orvctl is declared once in one table, with its code,
// its German label, its typed parameters (with their parameter-string kind,
// default and range), its cost and its routine. Callers look an operation up
// by code and run it through ApplyOperation; nobody else switches over codes.
//
//   const TOperation* op = FindOperation("RAHM_EINFACH");
//   TOpArgs args = DefaultArgs(*op);        // or ParseArgs / ReadParamStrings
//   args.Set("breite", 30);
//   args.Set("farbe", 0xFFFFFF);
//   if (ApplyOperation(*op, image, args) == TOpResult::Done) ...
//
// Each parameter carries a stable ASCII key, a role that tells an editor which
// field to show, and its range: the range is the one truth - the argument
// check, every routine and any dialog accept exactly Min..Max.
//
// Rules every operation follows (the family headers frames.h, transforms.h,
// filters.h and binary.h do not repeat them):
// - Shape: TOpResult Routine(TPixelImage& image, <typed parameters>), in place.
//   The picture and its present masks are changed together: an operation that
//   moves or resizes the picture moves or resizes a present mask the same way,
//   so a present mask always has the picture's size afterwards.
// - All or nothing: a result is built beside the picture and swapped in at the
//   end. Refused input (a parameter outside its range, a division by zero such
//   as a radius or step of 0, a result beyond kMaxPictureSide or
//   kMaxPicturePixels - the decoders' limit -, an empty picture) and any
//   failure (no memory)
//   leave the image exactly as it was - picture, masks and mask flags - and
//   give TOpResult::Unchanged; a refusal or failure is written to the error log.
//   An operation that has nothing to do (a frame of width 0, a soft frame wider
//   than the picture) gives Done with the picture unchanged.
// - Arithmetic: Trunc discards the fraction, Round is ties-to-even
//   (std::nearbyint), div truncates towards zero, ratios are double. Squares of
//   distances are computed in 64 bits or doubles, never overflowing.
// - Edges: 3 x 3 neighbourhoods clamp rows and columns into the picture; pixels
//   whose source lies outside the picture get the operation's fill (white for a
//   fresh raster, 0 in a selection mask, 255 in an alpha mask unless stated).
// - Selections: the filters mix their result with the unfiltered value by the
//   selection byte s where a selection mask is present; s = 0 keeps the value,
//   s = 255 takes the filtered value exactly.
// - Costly operations (blurs, edge detectors, any-angle rotation, distortions)
//   run over rows on all cores; every row is computed on its own, so the result
//   is identical to a run on one thread.
// - Colours are 0x00BBGGRR; blue goes to byte 0, green to byte 1, red to byte 2.
#include "processing/pixelimage.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class TOpResult { Done = 0, Unchanged = 1 };

// Colour range of a work image; the numbers are the ones recorded in the undo
// list and shown in the status bar.
enum class TImageType { Rgb = 0, Grey = 1, Binary = 2 };

using TColour = std::uint32_t; // 0x00BBGGRR

// Kind of a parameter and the prefix of its parameter string in the undo list.
enum class TParamKind {
    Integer, // "I|"
    Colour,  // "C|"
    Boolean, // "B|"
    Real,    // "R|"
};

// What a parameter means to an editor: a plain number, a length in pixels, an
// angle, a colour box, a check box or one of a few named choices.
enum class TParamRole { Number, Length, Angle, Colour, Flag, Choice };

struct TParamDecl {
    const char* Key;   // stable ASCII key ("breite"), for lookups and dialogs
    const char* Name;  // short German name, shown by orvctl and the dialogs
    TParamKind Kind;
    TParamRole Role;
    double Default;
    double Min;        // inclusive range; a value outside refuses the operation
    double Max;
    // Choice only: the labels of the values Min, Min + 1, ..., Max.
    std::span<const char* const> Choices = {};
};

// The values of an operation's parameters in its declared order. Integers,
// colours and booleans (0 / 1) are held exactly in the doubles. Values are
// read by key; the keys come from Params, which DefaultArgs, ReadParamStrings,
// ParseArgs and ApplyOperation bind to the operation's declarations.
struct TOpArgs {
    std::vector<double> Values;
    // The work image's image type when the operation is applied; only the
    // image type changes read it.
    TImageType ImageType = TImageType::Rgb;
    std::span<const TParamDecl> Params = {};

    // Index of the key in Params, or -1.
    int Index(std::string_view key) const;
    // The value under the key; 0 / false for a key that is not declared.
    int Int(std::string_view key) const;
    TColour Colour(std::string_view key) const;
    bool Bool(std::string_view key) const;
    double Real(std::string_view key) const;
    // Sets the value under the key; false (nothing set) for an unknown key.
    bool Set(std::string_view key, double value);
};

// What an operation changes in a work image.
enum class TOpScope {
    Layer,     // the current layer
    AllLayers, // every layer (the colour-mode changes)
    Marker,    // nothing: START and MANUELL mark how a snapshot came about
    Position,  // the current layer's position on the background (x, y)
};

using TOpRoutine = TOpResult (*)(TPixelImage& image, const TOpArgs& args);

struct TOperation {
    std::string_view Code;  // "RAHM_EINFACH"
    std::string_view Label; // "Einfacher Rahmen"
    std::span<const TParamDecl> Params;
    int Cost;               // added to the undo list's cost when recorded
    TOpScope Scope;
    // Recorded in the undo list (false for operations only visual programs use).
    bool Recorded;
    // Image type after the operation, from the type before and the arguments
    // (the colour range its fills can leave); null when the type stays.
    TImageType (*TypeAfter)(TImageType typeBefore, const TOpArgs& args);
    TOpRoutine Routine;     // null for markers and position changes
    // On a layer above the background the work image keeps the layer's
    // centre where it was when the operation changes the layer's size.
    bool KeepsCentre = false;
};

// Every declared operation, in the order of the operation-code table.
std::span<const TOperation> Operations();
// The operation with this code (exact, case-sensitive); null when none.
const TOperation* FindOperation(std::string_view code);

// Index of the operation's parameter with this key, or -1.
int ArgIndex(const TOperation& op, std::string_view key);

// Default values of every parameter.
TOpArgs DefaultArgs(const TOperation& op);

// The argument check ApplyOperation makes - count, whole numbers where the
// kind asks for them, every value within Min..Max - without writing anything
// to the error log: for checking values while the user types. The reason
// (German) goes to why when given.
bool CheckArgs(const TOperation& op, const TOpArgs& args, std::string* why = nullptr);

// Checks the arguments (CheckArgs) and runs the routine (markers do
// nothing). Unchanged when refused (logged) or when the routine refuses.
TOpResult ApplyOperation(const TOperation& op, TPixelImage& image, const TOpArgs& args);

// Why the last operation run on this thread gave Unchanged: the refusal or
// failure as written to the error log; empty after one that ran through. For
// callers that tell the user why a step was refused.
std::string LastOperationFailure();

// Threads the costly operations use: 0 (the default) for one per core, 1 to
// run everything on the calling thread. The result is the same either way.
void SetOperationThreads(int threads);
int OperationThreads();

// Parameter strings of the undo list: "I|20", "C|255", "B|TRUE", "R|0.5".
// Reals are written locale-free with the shortest text that reads back to the
// same double.
std::vector<std::string> WriteParamStrings(const TOperation& op, const TOpArgs& args);
// Reads them back in declared order. A string of the wrong kind or that is no
// number gives 0 / 0.0 / false; a missing string gives the default. Integers
// may carry a minus sign; a real may use a decimal comma.
TOpArgs ReadParamStrings(const TOperation& op, const std::vector<std::string>& strings);

// Plain parameter texts as typed on a command line, in declared order:
// integers and reals in decimal (a real with a point), colours in decimal or
// as 0xBBGGRR, booleans as true/false/1/0. Missing trailing values
// take their defaults. False (with a reason in error) for a text that is no
// value of its kind or too many values.
bool ParseArgs(const TOperation& op, const std::vector<std::string>& texts, TOpArgs& args, std::string& error);

} // namespace orv
