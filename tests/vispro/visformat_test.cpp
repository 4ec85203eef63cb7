// Visual programs in their two stored forms: the program text and the .vis
// file give back the same bytes after a read, hostile texts end reading
// cleanly, and components keep their kinds and identifiers.
#include "processing/operations.h"
#include "testsupport.h"
#include "vispro/visprogram.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

using orv::TORVInvisibleVisPro;
using orv::TORVInVisibleVisKomp;
using orv::TVisConnection;

namespace {

// The program text ends its lines with LF followed by CR, the reverse of a .vis file's CR LF.
// Expected texts are written with a plain \n and converted here, so a literal must not already
// contain \r.
QString Eol(QString s) { return s.replace(QLatin1Char('\n'), QStringLiteral("\n\r")); }

// Sets no identifier. StartEnde relies on the order of the calls instead: its connection names the
// first component added as 1 and the second as 2.
void Add(TORVInvisibleVisPro& p, int typ, int left = 0, int top = 0) {
    TORVInVisibleVisKomp k;
    k.SetKind(typ);
    k.Left = left;
    k.Top = top;
    p.AddComponent(k);
}

// A new program as the editor makes it: "Start" above "Ende", joined by one
// connection of two points.
void StartEnde(TORVInvisibleVisPro& p) {
    Add(p, orv::kVisStart, 340, 10);
    Add(p, orv::kVisEnde, 340, 450);
    // The values are start component, output index, end component, input index, then the points.
    // Here output 0 of component 1 leads to input 0 of component 2. The line starts at the middle
    // of the lower edge of "Start", as 340 + 120 / 2 = 400 and 10 + 40 = 50, and ends at the top
    // edge of "Ende".
    p.AddStoredConnection({1, 0, 2, 0, {{400, 50}, {400, 450}}});
}

// EXPECT_TRUE does not stop the test, so after a failed save the caller goes on with whatever t
// holds and its own comparison fails as well.
QString Text(TORVInvisibleVisPro& p, const QString& name) {
    QString t;
    EXPECT_TRUE(p.SaveToText(name, t));
    return t;
}

// What must survive a read, in a form that gtest can compare. Positions are left out, so a test
// that cares about Left and Top has to compare the written bytes or check them itself.
struct Shape {
    std::vector<int> kinds;
    std::vector<TVisConnection> conns;
};
Shape ShapeOf(const TORVInvisibleVisPro& p) {
    Shape s;
    for (const auto& k : p.Components()) s.kinds.push_back(k.Kind());
    s.conns = p.Connections();
    return s;
}

// Opened without QIODevice::Text, so line ends arrive as stored. A file that cannot be opened
// gives an empty array, which looks the same as an empty file.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(VisText, WritesSectionsWithLfCrAndReadsThemBack) {
    TORVInvisibleVisPro p;
    p.SetTestImage(-1, QStringLiteral("/fotos/a.jpg"));
    StartEnde(p);
    const QString text = Text(p, QStringLiteral("Neu"));
    // Fixes the order of sections and keys as well as their values: main section, components,
    // connections, with section numbers starting at 1 but point numbers at 0. The text ends with a
    // line end after the last value.
    EXPECT_EQ(text, Eol(QStringLiteral("[MAIN]\nVISPRONAME=Neu\nTESTIMAGEPFAD=/fotos/a.jpg\nTESTIMAGEID=-1\n"
                                       "VISKOMPCOUNT=2\nCONNECTIONCOUNT=1\n"
                                       "[Komp1]\nLeft=340\nTop=10\nTyp=1\n"
                                       "[Komp2]\nLeft=340\nTop=450\nTyp=2\n"
                                       "[CONN1]\nENDINPUTID=0\nENDKOMPID=2\nSTARTOUTPUTID=0\nSTARTKOMPID=1\n"
                                       "PCOUNT=2\nPKTX0=400\nPKTY0=50\nPKTX1=400\nPKTY1=450\n")));

    TORVInvisibleVisPro q;
    EXPECT_TRUE(q.LoadFromText(text));
    ASSERT_EQ(q.Components().size(), 2u);
    EXPECT_EQ(q.Components()[0].Identifier, 1);
    EXPECT_EQ(q.Components()[1].Identifier, 2);
    // Neither captions nor port counts are in the text. The reader has to set the kind for the
    // component to find them, so these two checks show that Typ=1 and Typ=2 took effect.
    EXPECT_EQ(q.Components()[0].Caption(), QStringLiteral("Start"));
    EXPECT_EQ(q.Components()[1].InputCount(), 1);
    EXPECT_EQ(q.Name(), QStringLiteral("Neu"));
    EXPECT_EQ(q.TestImageId(), -1);
    EXPECT_EQ(q.Connections(), p.Connections());
}

// text -> model -> text gives the same bytes, whatever the names, paths and
// numbers hold.
TEST(VisText, RoundTripsByteForByte) {
    // The name goes to the save call, path and id to SetTestImage, and build adds the components
    // and connections to a program that is still empty.
    struct Case {
        const char* what;
        QString name, pfad;
        int id;
        std::function<void(TORVInvisibleVisPro&)> build;
    };
    const Case cases[] = {
        {"empty program", QStringLiteral("leer"), QString(), 0, [](TORVInvisibleVisPro&) {}},
        {"brackets in name and path", QStringLiteral("[2019] Urlaub"), QStringLiteral("/fotos/[2019]/pic.jpg"), 17,
         [](TORVInvisibleVisPro& p) { StartEnde(p); }},
        {"equals signs and umlauts", QStringLiteral("a=b=Übersicht"), QStringLiteral("/tmp/x=y ä.jpg"), 3,
         [](TORVInvisibleVisPro& p) { StartEnde(p); }},
        {"blanks at the ends", QStringLiteral("  zwei Blanks  "), QStringLiteral(" p "), 0,
         [](TORVInvisibleVisPro& p) { StartEnde(p); }},
        {"connection without points, negative values", QStringLiteral("n"), QString(), -1,
         [](TORVInvisibleVisPro& p) {
             // The smallest int is written as a subtraction because 2147483648 does not fit an
             // int, and negating it would give a wider type.
             Add(p, orv::kVisStart, -5, -2147483647 - 1);
             p.AddStoredConnection({1, 0, 1, 0, {}});
             // Both ends name components that this program of one component does not have. Saving
             // and reading must carry such numbers along instead of resolving them.
             p.AddStoredConnection({-1, 7, 2147483647, -3, {{-1, -1}}});
         }},
        {"kinds outside the table", QStringLiteral("k"), QString(), 0,
         [](TORVInvisibleVisPro& p) {
             // Codes 0, 65537 and -1 have no row in the kind table, yet must come back unchanged.
             // 65537 also shows a cut to 16 bits, which would turn it into 1, the code of "Start".
             Add(p, 0);
             Add(p, 65537);
             Add(p, -1);
             Add(p, orv::kVisHelligkeitMinus75);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TORVInvisibleVisPro p;
        p.SetTestImage(c.id, c.pfad);
        c.build(p);
        const QString first = Text(p, c.name);

        TORVInvisibleVisPro q;
        EXPECT_TRUE(q.LoadFromText(first));
        EXPECT_EQ(q.Name(), c.name);
        EXPECT_EQ(q.TestImagePfad(), c.pfad);
        EXPECT_EQ(q.TestImageId(), c.id);
        EXPECT_EQ(ShapeOf(q).kinds, ShapeOf(p).kinds);
        EXPECT_EQ(q.Connections(), p.Connections());
        // Compares what the model checks above leave out, such as the positions. The name that was
        // read is used for the second save, so a name altered by reading would show up here too.
        EXPECT_EQ(Text(q, q.Name()).toUtf8(), first.toUtf8());
    }
}

TEST(VisText, LineBreaksInNameOrPathCannotCorruptTheText) {
    TORVInvisibleVisPro p;
    StartEnde(p);
    QString t;
    // Written as it stands, this name would end its own line and open a second [Komp1] section.
    // The save is refused, with the output left empty and the program's name unset.
    EXPECT_FALSE(p.SaveToText(QStringLiteral("a\n\r[Komp1]"), t));
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(p.Name().isEmpty());

    // A path with line breaks is treated more mildly than a name: the save succeeds and the path
    // is written empty. Otherwise [CONN9] would be read back as a section of its own.
    p.SetTestImage(p.TestImageId(), QStringLiteral("/fotos/a\n\r[CONN9]\n\rb.jpg"));
    t = Text(p, QStringLiteral("ok"));
    EXPECT_TRUE(t.contains(Eol(QStringLiteral("TESTIMAGEPFAD=\n"))));
    TORVInvisibleVisPro q;
    EXPECT_TRUE(q.LoadFromText(t));
    EXPECT_EQ(ShapeOf(q).kinds, (std::vector<int>{1, 2}));
    EXPECT_EQ(q.Connections().size(), 1u);
}

// Point lines in any order, unknown keys and indexes out of range.
TEST(VisText, PointLinesAreTakenByKey) {
    TORVInvisibleVisPro p;
    // PCOUNT=2 makes two points. PKTY1 and PKTX0 fill one coordinate each, while the indexes 2 and
    // -1 are ignored. The missing PKTX1 stays 0, but PKTY0=x is present without being a number and
    // becomes -1, hence (3, -1) and (0, 7).
    EXPECT_TRUE(p.LoadFromText(Eol(QStringLiteral("[CONN1]\nENDINPUTID=0\nENDKOMPID=2\nSTARTOUTPUTID=0\nSTARTKOMPID=1\n"
                                                  "PCOUNT=2\nPKTY1=7\nPKTX0=3\nPKTX2=99\nPKTX-1=99\nPKTY0=x\nZZZZ1=5\n"))));
    ASSERT_EQ(p.Connections().size(), 1u);
    EXPECT_EQ(p.Connections()[0].Points, (std::vector<orv::TVisPoint>{{3, -1}, {0, 7}}));
}

// Texts from a damaged file, a hand edit or an attacker: reading always ends,
// the flag tells whether it stopped early, and only whole sections count.
TEST(VisText, MalformedTextsEndReadingCleanly) {
    // CONNECTIONCOUNT=1 is stated although no connection section follows. Cases built on this text
    // alone still expect success with no connections, so the text reader goes by the sections it
    // finds, not by the counts in [MAIN].
    const QString good = Eol(QStringLiteral("[MAIN]\nVISPRONAME=n\nTESTIMAGEPFAD=\nTESTIMAGEID=0\nVISKOMPCOUNT=2\n"
                                            "CONNECTIONCOUNT=1\n[Komp1]\nLeft=1\nTop=2\nTyp=1\n"
                                            "[Komp2]\nLeft=1\nTop=2\nTyp=2\n"));
    // Left without its PCOUNT line on purpose; each case that uses it appends its own.
    const QString conn = Eol(QStringLiteral("[CONN1]\nENDINPUTID=0\nENDKOMPID=2\nSTARTOUTPUTID=0\nSTARTKOMPID=1\n"));
    // kinds and conns are what the program holds afterwards, also when ok is false: sections
    // completed before the stop are kept.
    struct Case {
        const char* what;
        QString text;
        bool ok;
        std::vector<int> kinds;
        size_t conns;
    };
    // With the two characters swapped, no LF CR pair is left to end a line. The case expects
    // nothing to be read and still a result of true, so true alone does not mean that something
    // was loaded.
    QString crlf = good;
    crlf.replace(QStringLiteral("\n\r"), QStringLiteral("\r\n"));
    // A kind that is no valid number becomes -1 and the component stays: 4294967297 must not wrap
    // round to 1, and "+1" is refused for its sign. A component with a surplus line is dropped
    // while reading goes on with the next section. The last text gives its length of 33 because it
    // contains NUL bytes, which would otherwise end the literal early.
    const Case cases[] = {
        {"CR LF line ends", crlf, true, {}, 0},
        {"unclosed header", good + QStringLiteral("[Komp3"), false, {1, 2}, 0},
        {"a lone bracket", QStringLiteral("["), false, {}, 0},
        {"brackets only", QString(100000, QLatin1Char('[')), false, {}, 0},
        {"no bracket at all", QString(100000, QLatin1Char(']')), true, {}, 0},
        {"component with 5 lines", Eol(QStringLiteral("[Komp1]\nLeft=1\nTop=2\nTyp=1\nX=1\n")) + good, true, {1, 2}, 0},
        {"main with 7 lines", Eol(QStringLiteral("[MAIN]\nA=1\nB=2\nC=3\nD=4\nE=5\nF=6\n")), true, {}, 0},
        {"kind beyond 16 bits", Eol(QStringLiteral("[Komp1]\nLeft=1\nTop=2\nTyp=65537\n")), true, {65537}, 0},
        {"kind beyond 32 bits", Eol(QStringLiteral("[Komp1]\nLeft=1\nTop=2\nTyp=4294967297\n")), true, {-1}, 0},
        {"kind with a plus", Eol(QStringLiteral("[Komp1]\nLeft=1\nTop=2\nTyp=+1\n")), true, {-1}, 0},
        {"point count no number", good + conn + Eol(QStringLiteral("PCOUNT=zwei\n")), false, {1, 2}, 0},
        {"point count beyond 32 bits", good + conn + Eol(QStringLiteral("PCOUNT=99999999999\n")), false, {1, 2}, 0},
        {"point count too large", good + conn + Eol(QStringLiteral("PCOUNT=10001\n")), false, {1, 2}, 0},
        {"negative point count", good + conn + Eol(QStringLiteral("PCOUNT=-5\nPKTX0=1\n")), true, {1, 2}, 1},
        {"largest point count", good + conn + Eol(QStringLiteral("PCOUNT=10000\n")), true, {1, 2}, 1},
        {"section of a foreign kind", Eol(QStringLiteral("[XYZ]\na=1\n")) + good, true, {1, 2}, 0},
        {"NUL bytes and controls", QString::fromLatin1(QByteArray("[Komp1]\0\n\r\x01Left=\0\n\rTop=1\n\rTyp=1\n\r", 33)), true, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new program for each case, since loading adds to the components already present.
        TORVInvisibleVisPro p;
        EXPECT_EQ(p.LoadFromText(c.text), c.ok);
        EXPECT_EQ(ShapeOf(p).kinds, c.kinds);
        // A point count that is unreadable or above 10000 stops reading and loses its connection.
        // A negative one counts as no points and the connection is kept, as it is with exactly
        // 10000.
        EXPECT_EQ(p.Connections().size(), c.conns);
    }
}

TEST(VisText, NumbersAreSignAndDigitsWithin32Bits) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // The limits are tested on the value, not on the length, so a long run of leading zeros before
    // 42 is accepted. Blanks at the ends are skipped. Digits of other scripts are refused,
    // although Unicode classes them as digits.
    const Case cases[] = {{"0", true, 0},          {"-2147483648", true, -2147483647 - 1},
                          {"2147483647", true, 2147483647},
                          {"2147483648", false, 0}, {"-2147483649", false, 0},
                          {" 12 ", true, 12},       {"+1", false, 0},
                          {"-", false, 0},          {"", false, 0},
                          {"1e3", false, 0},        {"0x10", false, 0},
                          {"١٢", false, 0}, {"00000000000000000000042", true, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int v = 0;
        EXPECT_EQ(orv::ParseVisNumber(QString::fromUtf8(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(VisKomp, KindIsSetOnceAndPortsFollowTheTable) {
    TORVInVisibleVisKomp k;
    k.SetKind(orv::kVisUebereinander);
    // The first kind stays; this second call must have no effect.
    k.SetKind(orv::kVisStart);
    EXPECT_EQ(k.Kind(), orv::kVisUebereinander);
    EXPECT_EQ(k.Caption(), QStringLiteral("Übereinanderzeichnen"));
    EXPECT_EQ(k.InputCount(), 2);
    EXPECT_EQ(k.OutputCount(), 1);

    // In a run: ready once every input holds a slot; indexes out of range are ignored.
    orv::TVisKompRun r(k.InputCount(), k.OutputCount());
    EXPECT_FALSE(r.Ready);
    r.SetInput(0, 4);
    // Were readiness a mere count of calls, this second call would already make a component with
    // two inputs ready.
    r.SetInput(2, 9); // no such input
    EXPECT_FALSE(r.Ready);
    r.SetInput(1, 5);
    EXPECT_TRUE(r.Ready);
    EXPECT_EQ(r.GetOutput(0), -1);
    // The component has one output, so index 1 does not exist. It gives the same -1 as output 0,
    // which exists but has not been set; a caller cannot tell the two apart.
    EXPECT_EQ(r.GetOutput(1), -1);
    // Without inputs there is nothing to wait for, so such a component is ready from the start.
    EXPECT_TRUE(orv::TVisKompRun(0, 1).Ready);

    TORVInVisibleVisKomp unknown;
    unknown.SetKind(65537);
    EXPECT_EQ(unknown.InputCount() + unknown.OutputCount(), 0);
    EXPECT_TRUE(unknown.Caption().isEmpty());
}

// The kind table: the row of code c is row c - 1; every kind with an
// operation names one the registry has, with arguments it accepts; the
// palette offers every kind but Start and Ende, each under a caption of its
// own (the palette finds the kind by caption).
TEST(VisKinds, EveryRowRunsAndIsOfferedOnce) {
    QStringList captions;
    // Must stay a reference: FindVisKind returns the address of the row itself, and a copy would
    // never compare equal to it.
    for (const orv::TVisKind& k : orv::VisKinds()) {
        SCOPED_TRACE(k.Caption);
        EXPECT_EQ(orv::FindVisKind(k.Typ), &k);
        EXPECT_FALSE(captions.contains(QString::fromUtf8(k.Caption)));
        captions << QString::fromUtf8(k.Caption);
        EXPECT_EQ(k.Group == nullptr, k.Typ == orv::kVisStart || k.Typ == orv::kVisEnde);
        EXPECT_EQ(k.Operation != nullptr, k.Handler == orv::TVisHandler::Operation);
        // Kinds with another handler have no operation name to look up, so the rest of the loop
        // does not apply to them.
        if (k.Handler != orv::TVisHandler::Operation) continue;
        const orv::TOperation* op = orv::FindOperation(k.Operation);
        ASSERT_NE(op, nullptr);
        // The row's arguments are laid over the operation's defaults, so a row only has to name
        // the ones it changes. Set reports a refused key or value by returning false.
        orv::TOpArgs args = orv::DefaultArgs(*op);
        for (const auto& [key, value] : k.Args) EXPECT_TRUE(args.Set(key, value)) << k.Caption << ": " << key;
        orv::TPixelImage image;
        image.Picture.SetSize(4, 4, 100);
        EXPECT_EQ(orv::ApplyOperation(*op, image, args), orv::TOpResult::Done);
    }
    // Each row added one caption, so this is also the number of rows. Codes run from 1 to 19, and
    // 0 and 20 are the first ones outside. A new kind changes this number and the check for 20.
    EXPECT_EQ(captions.size(), 19);
    EXPECT_EQ(orv::FindVisKind(0), nullptr);
    EXPECT_EQ(orv::FindVisKind(20), nullptr);
    // Stored code 14 shifts every channel: it is named after the brightness.
    EXPECT_STREQ(orv::FindVisKind(14)->Caption, "Helligkeit +25");
}

// The .vis form: written whole, named after the file, read back to the same
// bytes; keys and sections are found whatever their case.
TEST(VisFile, RoundTripsAndTakesTheNameOfTheFile) {
    orvtest::TempHome home;
    QDir(home.Path()).mkdir(QStringLiteral("b"));
    // Both files have the same base name in different folders. The name of the file is written as
    // VISPRONAME, so another base name would make the byte comparison fail.
    const QString a = home.File(QStringLiteral("Urlaub.vis")), b = home.File(QStringLiteral("b/Urlaub.vis"));

    // An older, longer file at the same place leaves nothing behind.
    orvtest::WriteFileBytes(a, QByteArray("[MAIN]\r\nVISKOMPCOUNT=5\r\n[Komp5]\r\nTyp=7\r\n"));
    TORVInvisibleVisPro p;
    p.SetTestImage(12, QStringLiteral("/fotos/[2019]/ä.jpg"));
    StartEnde(p);
    p.AddStoredConnection({2, 0, 1, 0, {}});
    // Set only so that the save has something to clear: once stored as a file, the program no
    // longer carries a database id, and 4 becomes -1.
    p.SetDatabaseId(4);
    ASSERT_TRUE(p.SaveToIniFile(a));
    EXPECT_EQ(p.Name(), QStringLiteral("Urlaub"));
    EXPECT_EQ(p.FilePath(), a);
    EXPECT_EQ(p.DatabaseId(), -1);
    const QByteArray bytes = FileBytes(a);
    // Checks the CR LF line ends and that the path is stored as UTF-8, where ä takes the two bytes
    // C3 A4.
    EXPECT_TRUE(bytes.startsWith("[MAIN]\r\nVISPRONAME=Urlaub\r\nTESTIMAGEPFAD=/fotos/[2019]/\xC3\xA4.jpg\r\n"
                                 "TESTIMAGEID=12\r\nVISKOMPCOUNT=2\r\nCONNECTIONCOUNT=2\r\n[Komp1]\r\nLeft=340\r\n"));
    EXPECT_FALSE(bytes.contains("Komp5"));
    // A connection without points ends at PCOUNT=0, with no point lines after it.
    EXPECT_TRUE(bytes.endsWith("[CONN2]\r\nENDINPUTID=0\r\nENDKOMPID=1\r\nSTARTOUTPUTID=0\r\nSTARTKOMPID=2\r\nPCOUNT=0\r\n"));

    TORVInvisibleVisPro q;
    ASSERT_TRUE(q.LoadFromIniFile(a));
    EXPECT_EQ(q.Name(), QStringLiteral("Urlaub"));
    EXPECT_EQ(q.TestImagePfad(), p.TestImagePfad());
    EXPECT_EQ(ShapeOf(q).kinds, ShapeOf(p).kinds);
    EXPECT_EQ(q.Connections(), p.Connections());
    ASSERT_TRUE(q.SaveToIniFile(b));
    EXPECT_EQ(FileBytes(b), bytes);

    // The same program as text and back again in .vis form.
    TORVInvisibleVisPro r;
    ASSERT_TRUE(r.LoadFromText(Text(q, q.Name())));
    QString ini;
    ASSERT_TRUE(r.SaveToIniText(ini));
    EXPECT_EQ(ini.toUtf8(), bytes);
}

TEST(VisFile, ReadsHandWrittenFilesAndRefusesHugeCounts) {
    struct Case {
        const char* what;
        QByteArray file;
        bool ok;
        std::vector<int> kinds;
        std::vector<TVisConnection> conns;
    };
    // Missing or unreadable numbers are 0 here, unlike the -1 of the program text. A component
    // count of 4294967297 therefore reads as none and succeeds, while 10001 is a valid number
    // above the limit and is refused. When a point count is refused, the component and the
    // connection read before it stay. The name in the last row is split into two literals because
    // d and e would otherwise count as digits of the \x escape.
    const Case cases[] = {
        {"any case, blanks, missing values read as 0",
         "[main]\nviskompcount = 2\nConnectionCount=1\n\n[KOMP1]\ntyp=1\n[komp2]\nTYP=2\nleft=x\n"
         "[conn1]\npcount=1\nstartkompid=1\nendkompid=2\npktx0=5\n",
         true, {1, 2}, {{1, 0, 2, 0, {{5, 0}}}}},
        {"negative counts", "[MAIN]\r\nVISKOMPCOUNT=-3\r\nCONNECTIONCOUNT=-1\r\n", true, {}, {}},
        {"component count too large", "[MAIN]\r\nVISKOMPCOUNT=10001\r\n", false, {}, {}},
        {"component count beyond 32 bits", "[MAIN]\r\nVISKOMPCOUNT=4294967297\r\n", true, {}, {}},
        {"point count too large",
         "[MAIN]\r\nVISKOMPCOUNT=1\r\nCONNECTIONCOUNT=2\r\n[Komp1]\r\nTyp=1\r\n[CONN1]\r\nPCOUNT=0\r\n"
         "[CONN2]\r\nPCOUNT=2147483647\r\n",
         false, {1}, {{0, 0, 0, 0, {}}}},
        {"Windows-1252 name", "[MAIN]\r\nVISPRONAME=M\xfc" "de\r\n", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvtest::TempHome home;
        const QString path = home.File(QStringLiteral("x.vis"));
        orvtest::WriteFileBytes(path, c.file);
        TORVInvisibleVisPro p;
        EXPECT_EQ(p.LoadFromIniFile(path), c.ok);
        EXPECT_EQ(ShapeOf(p).kinds, c.kinds);
        EXPECT_EQ(p.Connections(), c.conns);
        // A lone FC byte is not valid UTF-8, so the reader has to fall back to the older encoding
        // to find the ü.
        if (c.file.contains("M\xfc")) {
            EXPECT_EQ(p.Name(), QStringLiteral("Müde"));
        }
    }
    TORVInvisibleVisPro p;
    EXPECT_FALSE(p.LoadFromIniFile(QStringLiteral("/nonexistent/x.vis")));
    EXPECT_FALSE(p.SaveToIniFile(QStringLiteral("/nonexistent/x.vis")));
    // The program takes its name from the file, so a line break in the file name is refused just
    // like one in a name given to SaveToText.
    EXPECT_FALSE(p.SaveToIniFile(QStringLiteral("/tmp/a\nb.vis")));
}

// The readers' size limits, the same through the program text (as stored in
// the archive and in backups), the .vis text and a .vis file: a program at a
// limit is read whole, one beyond it is refused with one German reason.
// Components already there count, so appending cannot pass the limit.
TEST(VisReaders, RefuseProgramsBeyondTheirLimits) {
    // pointsOfFirst applies to the first connection only. before is the number of components the
    // program holds ahead of the read, and reason is the part of the message that differs between
    // the limits.
    struct Case {
        const char* what;
        int components, connections, pointsOfFirst, before;
        const char* reason; // null: read whole
    };
    const int kc = orv::kMaxVisComponents, kn = orv::kMaxVisCount;
    // In the appended case the stored program has only 2 components, but 999 are already there and
    // 999 + 2 = 1001 passes the limit. kn bounds both the connections of a program and the points
    // of one connection.
    const Case cases[] = {
        {"components at the limit", kc, 1, 0, 0, nullptr},
        {"one component beyond", kc + 1, 1, 0, 0, "zu groß: mehr als 1000 Komponenten"},
        {"appended beyond", 2, 1, 0, kc - 1, "zu groß: mehr als 1000 Komponenten"},
        {"connections at the limit", 2, kn, 0, 0, nullptr},
        {"one connection beyond", 2, kn + 1, 0, 0, "zu groß: mehr als 10000 Verbindungen"},
        {"points at the limit", 2, 1, kn, 0, nullptr},
        {"one point beyond", 2, 1, kn + 1, 0, "zu groß: mehr als 10000 Punkte in einer Verbindung"},
    };
    enum class Reader { Text, VisText, VisFile };
    orvtest::TempHome home;
    const QString file = home.File(QStringLiteral("gross.vis"));
    for (const Case& c : cases) {
        TORVInvisibleVisPro source;
        for (int i = 0; i < c.components; ++i) Add(source, i == 0 ? orv::kVisStart : orv::kVisHelligkeitPlus25);
        // The start component cycles through the identifiers: with 2 components, j = 0, 1, 2 gives
        // 1, 2, 1.
        for (int j = 0; j < c.connections; ++j)
            source.AddStoredConnection(
                {j % c.components + 1, 0, 2, 0, std::vector<orv::TVisPoint>(j == 0 ? c.pointsOfFirst : 0, {3, 4})});
        QString text, vis;
        // Saving has to succeed beyond the limits too, because they are enforced on reading only.
        // Otherwise the refused cases would have no input.
        ASSERT_TRUE(source.SaveToText(QStringLiteral("gross"), text));
        ASSERT_TRUE(source.SaveToIniText(vis));
        for (const Reader reader : {Reader::Text, Reader::VisText, Reader::VisFile}) {
            SCOPED_TRACE(std::string(c.what) + " / reader " + std::to_string(int(reader)));
            TORVInvisibleVisPro p;
            for (int i = 0; i < c.before; ++i) Add(p, orv::kVisEnde);
            bool ok = false;
            switch (reader) {
            case Reader::Text: ok = p.LoadFromText(text); break;
            case Reader::VisText: ok = p.LoadFromIniText(vis); break;
            case Reader::VisFile:
                orvtest::WriteFileBytes(file, vis.toUtf8());
                ok = p.LoadFromIniFile(file);
                break;
            }
            EXPECT_EQ(ok, c.reason == nullptr);
            // Holds after a refusal as well: whatever part was taken over before the stop must not
            // exceed the limit.
            EXPECT_LE(p.Components().size(), static_cast<size_t>(kc));
            if (!c.reason) {
                EXPECT_TRUE(p.LoadError().isEmpty());
                EXPECT_EQ(p.Components().size(), static_cast<size_t>(c.before + c.components));
                EXPECT_EQ(p.Connections(), source.Connections());
                continue;
            }
            // The same sentence is expected from each of the three readers, with only the reason
            // inserted.
            EXPECT_EQ(p.LoadError(), QStringLiteral("Das visuelle Programm ist %1. Es wird nicht gelesen.")
                                         .arg(QString::fromUtf8(c.reason)));
        }
    }
}
