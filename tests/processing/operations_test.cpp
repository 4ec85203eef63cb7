/*
 * Checks the registry of picture operations and the functions that work from it. A code leads to
 * an entry whose parameter declarations supply the defaults, the recorded strings, the reading of
 * command line arguments and the limits enforced before a routine runs. Some tests compare with
 * tables written out here; others walk through Operations() and so take in a new entry without
 * being changed. The tests that look for the error log set up a temporary home first, since a log
 * from elsewhere would spoil their result.
 */
#include "processing/operations.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <clocale>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace orv;
using namespace orvtest;

namespace {

TEST(OperationRegistry, DeclaresEveryUndoCodeOnceWithItsLabelCostAndParameterKinds) {
    struct Row {
        const char* code;
        const char* label;
        int cost;
        std::string kinds; // one letter per parameter
    };
    // Every row must be in the registry, but not the reverse: an entry that is missing here, such
    // as LEINWAND_ERWEITERN, does not fail the test. Codes and labels are compared character by
    // character.
    const Row rows[] = {
        {"START", "Neues Bild", 0, ""},
        {"MANUELL", "Manueller Snapshot", 0, ""},
        {"INVERT", "Invertieren", 400, ""},
        {"ROT_90", "Drehen um 90° im Uhrzeigersinn", 400, ""},
        {"ROT_270", "Drehen um 90° gegen den Uhrzeigersinn", 400, ""},
        {"ROT_180", "Drehen um 180°", 400, ""},
        {"ROT_BEL", "Drehen um beliebigen Winkel", 500, "R"},
        {"FLIP_H", "horizontal Spiegeln", 400, ""},
        {"FLIP_V", "vertikal Spiegeln", 400, ""},
        {"RAHM_EINFACH", "Einfacher Rahmen", 250, "IC"},
        {"RAHM_SOFT", "Weicher Rahmen", 250, "ICB"},
        {"RAHM_SCHLAG", "Schlagschatten", 250, "ICCIB"},
        {"RAHM_SOFTSCHLAG", "weicher Schlagschatten", 250, "ICCIB"},
        {"GRAUSTUFEN", "Graustufen-Filter", 400, "III"},
        {"WEICH_LEICHT", "leicht Weichzeichnen", 200, ""},
        {"WEICH_NORMAL", "Weichzeichnen", 400, ""},
        {"WEICH_STARK", "stark Weichzeichnen", 600, ""},
        {"MOD_BIN", "Bildmodus: Binärbild", 0, "I"},
        {"MOD_TRUE", "Bildmodus: RBG-Bild", 0, ""},
        {"KANTE_SOBEL", "Kanten: Sobel-Operator", 400, ""},
        {"KANTE_PREWITT", "Kanten: Prewitt-Operator", 400, ""},
        {"KANTE_CROSS", "Kanten: Cross-Operator", 400, ""},
        {"KANTE_LAPLACE", "Kanten: Laplace-Operator", 400, ""},
        {"PAINTLINE", "Linie zeichnen", 5, "IIIICIII"},
        {"TRANS_TWIST", "Verzerrung: Spirale", 500, "IICB"},
        {"TRANS_LINCOLN", "Verzerrung: Lincoln", 500, "IIII"},
        {"TRANS_FISHEYE", "Verzerrung: Fish-Eye", 500, "CB"},
        {"IMGTYP_BINAER", "Farbmodus: Binär", 1000, "I"},
        {"IMGTYP_GRAU", "Farbmodus: Graustufen", 1000, "I"},
        {"IMGTYP_TRUE", "Farbmodus: RGB", 100, ""},
        {"BIN_SHIFT_LEFT", "Binär: Shift nach links", 100, ""},
        {"BIN_SHIFT_RIGHT", "Binär: Shift nach rechts", 100, ""},
        {"BIN_SHIFT_DOWN", "Binär: Shift nach unten", 100, ""},
        {"BIN_SHIFT_UP", "Binär: Shift nach oben", 100, ""},
        {"BIN_0_NACHBARN", "Binär: 0 Nachbarn", 200, ""},
        {"BIN_1_NACHBARN", "Binär: 1 Nachbar", 200, ""},
        {"BIN_2_NACHBARN", "Binär: 2 Nachbarn", 200, ""},
        {"BIN_3_NACHBARN", "Binär: 3 Nachbarn", 200, ""},
        {"BIN_4_NACHBARN", "Binär: 4 Nachbarn", 200, ""},
        {"BIN_BLOW", "Binär: Blow-Operator", 200, ""},
        {"BIN_SHRINK", "Binär: Shrink-Operator", 200, ""},
        {"BIN_RANDPIXEL", "Binär: Randpixel-Operator", 300, ""},
    };
    std::set<std::string_view> codes;
    // insert reports false in second when the code is already in the set, which is how a duplicate
    // shows.
    for (const TOperation& op : Operations()) EXPECT_TRUE(codes.insert(op.Code).second) << op.Code;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const TOperation* op = FindOperation(r.code);
        ASSERT_NE(op, nullptr);
        EXPECT_TRUE(op->Recorded);
        EXPECT_EQ(op->Label, r.label);
        EXPECT_EQ(op->Cost, r.cost);
        std::string kinds;
        for (const TParamDecl& p : op->Params) {
            // The enum's number picks the letter, so this depends on the order of TParamKind:
            // whole number, colour, boolean, real. RAHM_SOFT comes out as "ICB". A kind inserted
            // in between would shift the letters.
            kinds += "ICBR"[static_cast<int>(p.Kind)];
            EXPECT_LE(p.Min, p.Default);
            EXPECT_LE(p.Default, p.Max);
        }
        EXPECT_EQ(kinds, r.kinds);
        // Holds in both directions: a marker or position entry has no routine, and any other entry
        // must have one.
        EXPECT_EQ(op->Routine == nullptr, op->Scope == TOpScope::Marker || op->Scope == TOpScope::Position);
    }
    // The lookup is exact, including upper and lower case, and answers an unknown or empty code
    // with a null pointer.
    EXPECT_EQ(FindOperation("rot_90"), nullptr);
    EXPECT_EQ(FindOperation(""), nullptr);
}

TEST(OperationRegistry, ParameterStringsAreWrittenAsRecordedAndReadBackExactly) {
    const TOperation& soft = *FindOperation("RAHM_SOFT");
    TOpArgs args;
    // Values are given by position, in the order of the declared parameters.
    args.Values = {20, 255, 1};
    // A letter for the kind, a bar, then the value: colours in decimal, booleans as a word.
    EXPECT_EQ(WriteParamStrings(soft, args), (std::vector<std::string>{"I|20", "C|255", "B|TRUE"}));

    // A real survives the round trip bit for bit whatever the C locale says.
    const TOperation& rot = *FindOperation("ROT_BEL");
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The call above only asks for the current locale. Its result may be overwritten by the next
    // setlocale, so the text is copied before the locale changes.
    const std::string saved = old ? old : "C";
    // The German locale uses a decimal comma, which would show up in the strings if the writer
    // followed the locale. Where it is not installed the call changes nothing, and the loop runs
    // under the previous one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (double v : {std::numbers::pi / 7, -1e-300, 0.1, 12345.678901234567}) {
        args.Values = {v};
        const auto strings = WriteParamStrings(rot, args);
        EXPECT_EQ(strings[0].find(','), std::string::npos) << strings[0];
        // Compared exactly and not within a tolerance, as replaying a recorded step must use the
        // same number.
        EXPECT_EQ(ReadParamStrings(rot, strings).Values[0], v) << strings[0];
    }
    // The locale belongs to the whole process and would otherwise affect the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());

    struct Case {
        const char* code;
        std::vector<std::string> strings;
        std::vector<double> values;
    };
    // A string that is present but unreadable counts as 0 for its own place only: "I|5x" gives 0,
    // and the "I|7" after it is still read. A string that is absent leaves the default instead,
    // here white for the colour. For a boolean, the B in front and the word TRUE are enough, even
    // without the bar.
    const Case cases[] = {
        {"ROT_BEL", {"R|0,5"}, {0.5}},                      // decimal comma read as well
        {"ROT_BEL", {"I|2"}, {0.0}},                        // wrong prefix
        {"ROT_BEL", {"R|abc"}, {0.0}},                      // no number
        {"GRAUSTUFEN", {"I|-100", "I|0", "I|100"}, {-100, 0, 100}}, // minus sign
        {"GRAUSTUFEN", {"C|30", "I|5x", "I|7"}, {0, 0, 7}},
        {"RAHM_SOFT", {"I|3", "C|16777215", "B|FALSE"}, {3, 0xFFFFFF, 0}},
        {"RAHM_SOFT", {"I|3", "C|1", "Bx TRUE"}, {3, 1, 1}},
        {"RAHM_SOFT", {"I|3"}, {3, 0xFFFFFF, 0}},           // missing strings keep the defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + (" " + c.strings[0]));
        // Comparing whole vectors also checks that there is one value per parameter, however few
        // strings came in.
        EXPECT_EQ(ReadParamStrings(*FindOperation(c.code), c.strings).Values, c.values);
    }
}

TEST(OperationRegistry, CommandLineArgumentsParseByKindAndRefuseWhatIsNoValue) {
    std::string error;
    TOpArgs args;
    ASSERT_TRUE(ParseArgs(*FindOperation("RAHM_SCHLAG"), {"12", "0x0000FF", "255", "2", "true"}, args, error));
    // Colours may be written in hex or decimal: 0x0000FF and 255 give the same value.
    EXPECT_EQ(args.Values, (std::vector<double>{12, 255, 255, 2, 1}));
    ASSERT_TRUE(ParseArgs(*FindOperation("RAHM_EINFACH"), {"7"}, args, error));
    // An omitted argument takes its default, and nothing remains of the five values from the call
    // before.
    EXPECT_EQ(args.Values, (std::vector<double>{7, 0xFFFFFF}));
    EXPECT_FALSE(ParseArgs(*FindOperation("RAHM_EINFACH"), {"7", "1", "2"}, args, error));
    EXPECT_FALSE(ParseArgs(*FindOperation("RAHM_EINFACH"), {"sieben"}, args, error));
    // The message uses the parameter's display name, as the user knows it, and not its key.
    EXPECT_NE(error.find("Breite"), std::string::npos);
    EXPECT_FALSE(ParseArgs(*FindOperation("RAHM_SOFT"), {"1", "2", "vielleicht"}, args, error));
    // "nan" can be read as a floating point number, so it takes a check of its own to refuse it.
    EXPECT_FALSE(ParseArgs(*FindOperation("ROT_BEL"), {"nan"}, args, error));
}

TEST(OperationRegistry, EveryOperationKeepsPresentMasksAtThePicturesSize) {
    for (const TOperation& op : Operations()) {
        if (!op.Routine) continue;
        SCOPED_TRACE(std::string(op.Code));
        for (bool masks : {false, true}) {
            // The sides differ, so a quarter turn that forgets to turn a mask along shows up as a
            // wrong size.
            TPixelImage im = RandomImage(30, 20, 3, masks, masks);
            ASSERT_EQ(ApplyOperation(op, im, DefaultArgs(op)), TOpResult::Done);
            ASSERT_FALSE(im.Picture.Empty());
            // Three bytes per pixel, with no padding at the end of a row.
            EXPECT_EQ(im.Picture.Data.size(), std::size_t(im.Width()) * im.Height() * 3);
            // The selection has to survive every operation. The alpha mask may come or go, so its
            // size is checked whenever there is one afterwards, also in the run that started
            // without masks.
            if (masks) {
                EXPECT_TRUE(im.HasSelection);
            }
            if (im.HasAlphaMask) {
                EXPECT_EQ(im.AlphaMask.Width, im.Width());
                EXPECT_EQ(im.AlphaMask.Height, im.Height());
            }
            if (im.HasSelection) {
                EXPECT_EQ(im.SelectionMask.Width, im.Width());
                EXPECT_EQ(im.SelectionMask.Height, im.Height());
            }
        }
    }
}

TEST(OperationRegistry, RefusedArgumentsLeaveThePictureUnchangedAndAreLogged) {
    // The refusals below write to the error log, which is looked for in this home afterwards.
    TempHome home;
    struct Case {
        const char* code;
        std::vector<double> values;
        const char* reason = nullptr; // part of the reason given, when it matters
    };
    // The canvas cases add to a picture of 80 x 60: 80 + 2 * 6100 by 60 + 2 * 6100 is 12280 x
    // 12260, about 150.6 million pixels and so just over the limit. Such a size has to be refused
    // before memory is taken for it. The weights 100, 0 and -100 are each valid and fail only
    // through their sum.
    const Case cases[] = {
        {"RAHM_EINFACH", {-1, 0}},          // negative width
        {"RAHM_EINFACH", {501, 0}, "Breite außerhalb von 0 bis 500"},
        // 12 280 x 12 260: beyond what the decoders read, so never written
        {"LEINWAND_ERWEITERN", {6100, 6100, 6100, 6100, 0},
         "12280 x 12260 Pixeln ist nicht zulässig (höchstens 65535 Pixel je Seite und 150 Megapixel)"},
        {"LEINWAND_ERWEITERN", {30000, 30000, 30000, 30000, 0}}, // 60 080 x 60 060: sides fit, 3.6 gigapixels do not
        {"LEINWAND_ERWEITERN", {40000, 0, 40000, 0, 0}},         // beyond 65 535 per side
        {"RAHM_SCHLAG", {5, 0, 0, 5, 0}},   // no such direction
        {"GRAUSTUFEN", {0, 0, 0}},          // weight sum 0
        {"GRAUSTUFEN", {100, 0, -100}},     // weight sum 0
        {"TRANS_TWIST", {90, 0, 0, 0}},     // radius 0
        {"TRANS_LINCOLN", {5, 5, 0, 3}},    // angle step 0
        {"TRANS_LINCOLN", {5, 5, 3, 0}},    // radius step 0
        {"RAHM_SOFT", {2.5, 0, 0}},         // not a whole number
        {"RAHM_EINFACH", {2}},              // too few values
        {"ROT_BEL", {std::nan("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TPixelImage im = RandomImage(80, 60, 7, true, true);
        // Taken before the call, so that a refusal arriving only after the first change would be
        // noticed.
        const TPixelImage before = im;
        TOpArgs args;
        args.Values = c.values;
        EXPECT_EQ(ApplyOperation(*FindOperation(c.code), im, args), TOpResult::Unchanged);
        EXPECT_EQ(im, before);
        const std::string reason = LastOperationFailure();
        EXPECT_FALSE(reason.empty());
        if (c.reason) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
    EXPECT_TRUE(QFile::exists(home.File("orverror.log")));
    TPixelImage im = RandomImage(80, 60, 7);
    EXPECT_EQ(ApplyOperation(*FindOperation("RAHM_EINFACH"), im, TOpArgs{{1, 0}}), TOpResult::Done);
    // A successful run clears the reason left by the last refusal, so callers can read it after
    // any call.
    EXPECT_EQ(LastOperationFailure(), "");
}

TEST(OperationRegistry, EveryRoutineAcceptsExactlyItsDeclaredRange) {
    // A parameter at its bound runs (or meets only the limit on the result's
    // size, which depends on the picture); one step past it is refused by the
    // quiet check and by ApplyOperation alike.
    for (const TOperation& op : Operations()) {
        // Keys need to be unique only within one operation; several share names such as "breite".
        std::set<std::string_view> keys;
        for (std::size_t i = 0; i < op.Params.size(); ++i) {
            const TParamDecl& p = op.Params[i];
            SCOPED_TRACE(std::string(op.Code) + " " + p.Key);
            EXPECT_TRUE(keys.insert(p.Key).second);
            EXPECT_EQ(ArgIndex(op, p.Key), int(i));
            for (const char* c = p.Key; *c; ++c) EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_');
            EXPECT_LE(p.Min, p.Default);
            EXPECT_LE(p.Default, p.Max);
            // A choice needs one text for every whole number in its range: 1 to 4 takes four.
            // Other parameters have none.
            if (p.Role == TParamRole::Choice)
                EXPECT_EQ(p.Choices.size(), std::size_t(p.Max - p.Min + 1));
            else
                EXPECT_TRUE(p.Choices.empty());
            EXPECT_EQ(p.Role == TParamRole::Colour, p.Kind == TParamKind::Colour);
            EXPECT_EQ(p.Role == TParamRole::Flag, p.Kind == TParamKind::Boolean);
            // One step past the bound: 1 for whole numbers, and for reals a tiny amount that grows
            // with the bound. For 360 that is 3.6e-7, small enough to test the edge and still
            // large enough not to vanish in rounding.
            const double step = p.Kind == TParamKind::Real ? 1e-9 * std::max(1.0, std::fabs(p.Max)) : 1.0;
            for (double v : {p.Min, p.Max}) {
                // Only this one parameter sits at its bound; the others keep their defaults, so a
                // refusal can be put down to it.
                TOpArgs args = DefaultArgs(op);
                args.Values[i] = v;
                std::string why;
                EXPECT_TRUE(CheckArgs(op, args, &why)) << v << ": " << why;
                if (!op.Routine) continue;
                TPixelImage im = RandomImage(12, 9, 5);
                // The declared range cannot know the picture, so a result that grows too large may
                // still be refused here. Any other reason means that declaration and routine
                // disagree.
                if (ApplyOperation(op, im, args) != TOpResult::Done)
                    EXPECT_NE(LastOperationFailure().find("nicht zulässig"), std::string::npos)
                        << v << ": " << LastOperationFailure();
            }
            for (double v : {p.Min - step, p.Max + step}) {
                TOpArgs args = DefaultArgs(op);
                args.Values[i] = v;
                std::string why;
                EXPECT_FALSE(CheckArgs(op, args, &why)) << v;
                // The reason must name the parameter at fault, which matters when there are
                // several.
                EXPECT_NE(why.find(p.Name), std::string::npos) << why;
                if (!op.Routine) continue;
                TPixelImage im = RandomImage(12, 9, 5);
                EXPECT_EQ(ApplyOperation(op, im, args), TOpResult::Unchanged) << v;
            }
        }
        EXPECT_EQ(ArgIndex(op, "gibt_es_nicht"), -1);
    }
}

TEST(OperationRegistry, ArgumentsAreReadAndSetByKey) {
    const TOperation& shadow = *FindOperation("RAHM_SCHLAG");
    // DefaultArgs also binds the declarations, without which the values could not be found by key.
    TOpArgs args = DefaultArgs(shadow);
    EXPECT_TRUE(args.Set("richtung", 2));
    EXPECT_TRUE(args.Set("hintergrundfarbe", 0x0000FF));
    EXPECT_FALSE(args.Set("farbe", 1)); // a key of another operation
    // Only the third and fourth value differ from the defaults; the refused key changed nothing.
    EXPECT_EQ(args.Values, (std::vector<double>{10, 0x808080, 0x0000FF, 2, 0}));
    EXPECT_EQ(args.Int("richtung"), 2);
    EXPECT_EQ(args.Colour("hintergrundfarbe"), 0x0000FFu);
    // Reading an unknown key gives 0 and no error, so a misspelt key can only be noticed through
    // the result of Set.
    EXPECT_EQ(args.Int("farbe"), 0);
    // Values set by position without the declarations bound read as 0 by key
    // until the registry binds them, as ApplyOperation does.
    TOpArgs loose;
    loose.Values = {7, 255};
    EXPECT_EQ(loose.Int("breite"), 0);
    TPixelImage im = UniformImage(20, 20, {0, 0, 0});
    ASSERT_EQ(ApplyOperation(*FindOperation("RAHM_EINFACH"), im, loose), TOpResult::Done);
    // 20 plus 7 on either side.
    EXPECT_EQ(im.Width(), 34); // the frame of width 7 was drawn
    // The colour 255 appears as full red: the lowest byte of a colour value is red, while the
    // pixel lists blue first.
    EXPECT_EQ(PixelAt(im.Picture, 0, 0), (Bgr{0, 0, 255}));
}

TEST(OperationRegistry, TheQuietCheckGivesItsReasonWithoutWritingTheErrorLog) {
    // A fresh home holds no log yet, so finding none at the end proves that CheckArgs wrote
    // nothing.
    TempHome home;
    const TOperation& soft = *FindOperation("RAHM_SOFT");
    struct Case {
        std::vector<double> values;
        const char* reason;
    };
    // 0x1000000 is 16777216, one above the largest colour. Not-a-number is reported as out of
    // range, since it fails every comparison with a bound.
    const Case cases[] = {
        {{20, 0}, "3 Parameter erwartet, 2 erhalten"},
        {{2.5, 0, 0}, "Breite ist keine ganze Zahl"},
        {{20, 0x1000000, 0}, "Farbe außerhalb von 0 bis 16777215"},
        {{20, 0, std::nan("")}, "transparent außerhalb von 0 bis 1"},
    };
    for (const Case& c : cases) {
        TOpArgs args;
        args.Values = c.values;
        std::string why;
        EXPECT_FALSE(CheckArgs(soft, args, &why));
        EXPECT_EQ(why, std::string("RAHM_SOFT: ") + c.reason);
        EXPECT_FALSE(CheckArgs(soft, args)); // no reason wanted
    }
    // Filled beforehand to show that a successful check empties the text, so an old reason is not
    // mistaken for a new one.
    std::string why = "alt";
    EXPECT_TRUE(CheckArgs(soft, DefaultArgs(soft), &why));
    EXPECT_EQ(why, "");
    EXPECT_FALSE(QFile::exists(home.File("orverror.log")));
}

} // namespace
