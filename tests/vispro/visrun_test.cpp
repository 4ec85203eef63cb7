// Running visual programs: the kinds' pixel results, the passes over the
// graph (list order, each ready component once, cycles never run), and the
// applied result with its cache.
#include "testsupport.h"
#include "vispro/visprogram.h"
#include "vispro/visrun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orv::Bitmap24;
using orv::TORVInvisibleVisPro;

namespace {

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << '(' << c.r << ',' << c.g << ',' << c.b << ')'; }

Bitmap24 Filled(int w, int h, Rgb c) {
    Bitmap24 p;
    p.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(c.b);
            px[1] = static_cast<std::uint8_t>(c.g);
            px[2] = static_cast<std::uint8_t>(c.r);
        }
    return p;
}

// Every pixel differs, so a shifted or cropped copy never passes for the original.
Bitmap24 Pattern(int w, int h) {
    Bitmap24 p;
    p.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(x * 3 + y);
            px[1] = static_cast<std::uint8_t>(y * 5);
            px[2] = static_cast<std::uint8_t>(100 + (x ^ y) % 100);
        }
    return p;
}

Rgb At(const Bitmap24& p, int x, int y) {
    const std::uint8_t* px = p.Row(y) + 3 * x;
    return {px[2], px[1], px[0]};
}

// The w x h block of p at (x0, y0).
Bitmap24 Crop(const Bitmap24& p, int x0, int y0, int w, int h) {
    Bitmap24 c;
    c.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(c.Row(y), p.Row(y0 + y) + 3 * x0, static_cast<size_t>(w) * 3);
    return c;
}

bool AllWhiteOutside(const Bitmap24& p, int x0, int y0, int w, int h) {
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            if ((x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) && !(At(p, x, y) == Rgb{255, 255, 255})) return false;
    return true;
}

struct Link {
    int from, out, to, in;
};

// A program of these kinds (identifiers 1, 2, ...) joined by these links.
void Build(TORVInvisibleVisPro& p, std::initializer_list<int> kinds, std::initializer_list<Link> links) {
    for (const int typ : kinds) {
        orv::TORVInVisibleVisKomp k;
        k.SetKind(typ);
        p.AddComponent(k);
    }
    for (const Link& l : links) p.AddStoredConnection({l.from, l.out, l.to, l.in, {{0, 0}, {1, 1}}});
}

struct Outcome {
    int code;
    Bitmap24 result;
    std::vector<orv::TRunState> states;
};

Outcome RunOn(TORVInvisibleVisPro& p, const Bitmap24& source) {
    p.SetSourceImage(source, 7, QStringLiteral("/a.jpg"));
    Outcome o;
    o.code = p.Run();
    int id = 0;
    QString path;
    p.GetResultImage(o.result, id, path);
    EXPECT_EQ(id, 7);
    for (const auto& k : p.Components()) o.states.push_back(p.LastRun().State(k.Identifier));
    return o;
}

Outcome RunOn(std::initializer_list<int> kinds, std::initializer_list<Link> links, const Bitmap24& source) {
    TORVInvisibleVisPro p;
    Build(p, kinds, links);
    return RunOn(p, source);
}

using namespace orv;

using States = std::vector<TRunState>;

// One call of the progress callback.
struct Step {
    int id, done, total;
    TRunState state;
    friend bool operator==(const Step&, const Step&) = default;
};
constexpr TRunState D = TRunState::Done, W = TRunState::Waiting, F = TRunState::Failed;

} // namespace

TEST(VisRun, StartAndEnde) {
    const Bitmap24 src = Pattern(100, 80);
    Outcome unjoined = RunOn({kVisStart, kVisEnde}, {}, src);
    EXPECT_EQ(unjoined.code, 10);
    EXPECT_EQ(unjoined.states, (States{D, W}));
    EXPECT_EQ(unjoined.result, src);

    Outcome joined = RunOn({kVisStart, kVisEnde}, {{1, 0, 2, 0}}, src);
    EXPECT_EQ(joined.code, 0);
    EXPECT_EQ(joined.states, (States{D, D}));
    EXPECT_EQ(joined.result, src);

    TORVInvisibleVisPro empty;
    EXPECT_EQ(RunOn(empty, src).code, 0);
    EXPECT_EQ(empty.WorkingImage(), src);
}

// The single-input kinds on a 100 x 80 picture: size, where the old picture
// lands, everything else white.
TEST(VisRun, CanvasAndFrameKinds) {
    struct Case {
        int typ;
        int w, h, x, y;
    };
    const Case cases[] = {
        {kVisObenVergroessern, 100, 110, 0, 30}, {kVisUntenVergroessern, 100, 110, 0, 0},
        {kVisLinksVergroessern, 130, 80, 30, 0}, {kVisRechtsVergroessern, 130, 80, 0, 0},
        {kVisEinfacherRahmen, 160, 140, 30, 30},
    };
    const Bitmap24 src = Pattern(100, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        const Outcome o = RunOn({kVisStart, c.typ, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}}, src);
        EXPECT_EQ(o.code, 0);
        ASSERT_EQ(o.result.Width, c.w);
        ASSERT_EQ(o.result.Height, c.h);
        EXPECT_EQ(Crop(o.result, c.x, c.y, 100, 80), src);
        EXPECT_TRUE(AllWhiteOutside(o.result, c.x, c.y, 100, 80));
    }
}

TEST(VisRun, ColourKinds) {
    struct Case {
        int typ;
        Rgb in, out;
    };
    const Case cases[] = {
        {14, {200, 10, 100}, {225, 35, 125}}, {16, {200, 10, 100}, {255, 85, 175}},
        {18, {200, 10, 100}, {150, 0, 50}},   {19, {200, 10, 100}, {125, 0, 25}},
        {kVisOrangeFilter, {255, 0, 0}, {199, 199, 199}},
        {kVisOrangeFilter, {0, 255, 0}, {56, 56, 56}},
        {kVisOrangeFilter, {0, 0, 255}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        const Outcome o = RunOn({kVisStart, c.typ, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}}, Filled(3, 2, c.in));
        EXPECT_EQ(o.result, Filled(3, 2, c.out)) << At(o.result, 0, 0);
    }
}

// One output feeding two components shares one slot: the second in list
// order works on what the first left. "Zwei Kopien" gives independent copies.
TEST(VisRun, SharedSlotsAndIndependentCopies) {
    const Bitmap24 src = Pattern(20, 10);
    const Outcome shared = RunOn({kVisStart, kVisObenVergroessern, kVisLinksVergroessern, kVisEnde},
                                 {{1, 0, 2, 0}, {1, 0, 3, 0}, {3, 0, 4, 0}}, src);
    EXPECT_EQ(shared.code, 0);
    EXPECT_EQ(shared.result.Width, 50);
    EXPECT_EQ(shared.result.Height, 40);

    const Outcome copies = RunOn({kVisStart, kVisZweiKopien, kVisObenVergroessern, kVisLinksVergroessern, kVisEnde},
                                 {{1, 0, 2, 0}, {2, 0, 3, 0}, {2, 1, 4, 0}, {4, 0, 5, 0}}, src);
    EXPECT_EQ(copies.result.Width, 50);
    EXPECT_EQ(copies.result.Height, 10);
    EXPECT_EQ(Crop(copies.result, 30, 0, 20, 10), src);
}

// The framed copy at input 0, the unchanged 40 x 20 picture at input 1: the
// result keeps the frame's size with the top-left 40 x 20 replaced.
TEST(VisRun, DrawOver) {
    const Bitmap24 src = Pattern(40, 20);
    const Outcome o = RunOn({kVisStart, kVisZweiKopien, kVisEinfacherRahmen, kVisUebereinander, kVisEnde},
                            {{1, 0, 2, 0}, {2, 1, 3, 0}, {3, 0, 4, 0}, {2, 0, 4, 1}, {4, 0, 5, 0}}, src);
    EXPECT_EQ(o.code, 0);
    ASSERT_EQ(o.result.Width, 100);
    ASSERT_EQ(o.result.Height, 80);
    EXPECT_EQ(Crop(o.result, 0, 0, 40, 20), src);
    EXPECT_EQ(Crop(o.result, 30, 30, 40, 20), src); // the framed copy, untouched below
    EXPECT_EQ(At(o.result, 50, 5), (Rgb{255, 255, 255}));
}

// Components that never run: a ready "Addieren" does not stop later
// components of the same pass; a cycle waits for itself; two connections into
// one input: the later delivery wins.
TEST(VisRun, PassRule) {
    const Bitmap24 src = Filled(4, 4, {10, 20, 30});
    const Outcome add = RunOn({kVisStart, kVisZweiKopien, kVisAddieren, 14, kVisEnde},
                              {{1, 0, 2, 0}, {2, 0, 3, 0}, {2, 1, 3, 1}, {2, 1, 3, 2}, {2, 0, 4, 0}, {4, 0, 5, 0}}, src);
    EXPECT_EQ(add.code, 10);
    EXPECT_EQ(add.states, (States{D, D, F, D, D}));
    EXPECT_EQ(add.result, Filled(4, 4, {35, 45, 55}));

    const Outcome cycle = RunOn({kVisStart, kVisObenVergroessern, 14, kVisEnde},
                                {{1, 0, 4, 0}, {2, 0, 3, 0}, {3, 0, 2, 0}, {3, 0, 4, 0}}, src);
    EXPECT_EQ(cycle.code, 10);
    EXPECT_EQ(cycle.states, (States{D, W, W, D}));
    EXPECT_EQ(cycle.result, src);

    // Ende first gets the brightened copy (from component 3), then the
    // enlarged one (from 4, which runs later): the later delivery wins.
    const Outcome twice = RunOn({kVisStart, kVisZweiKopien, 14, kVisObenVergroessern, kVisEnde},
                                {{1, 0, 2, 0}, {2, 0, 4, 0}, {2, 1, 3, 0}, {4, 0, 5, 0}, {3, 0, 5, 0}}, src);
    EXPECT_EQ(twice.result.Height, 34);
    EXPECT_EQ(At(twice.result, 0, 33), (Rgb{10, 20, 30}));
}

TEST(VisRun, BadIndexesAndUnknownKindsAreIgnored) {
    const Bitmap24 src = Pattern(5, 5);
    const Outcome o = RunOn({kVisStart, 65537, kVisEnde, 0},
                            {{1, 5, 3, 0}, {1, 0, 3, 9}, {9, 0, 3, 0}, {1, 0, 2, 0}, {1, 0, 3, 0}}, src);
    EXPECT_EQ(o.code, 10);
    EXPECT_EQ(o.states, (States{D, W, D, W}));
    EXPECT_EQ(o.result, src);
}

// A program that keeps enlarging: the step that would pass 65 535 rows is
// refused, "Ende" never runs and the picture comes back unchanged.
TEST(VisRun, EndlessEnlargingShowsTheUnchangedPicture) {
    orvtest::TempHome home; // the refusals go to this error log
    TORVInvisibleVisPro p;
    const int steps = 2200; // 1 + 30 * 2200 rows
    TORVInVisibleVisKomp start;
    start.SetKind(kVisStart);
    p.AddComponent(start);
    for (int i = 0; i < steps; ++i) {
        TORVInVisibleVisKomp k;
        k.SetKind(kVisObenVergroessern);
        p.AddComponent(k);
        p.AddStoredConnection({i + 1, 0, i + 2, 0, {}});
    }
    TORVInVisibleVisKomp ende;
    ende.SetKind(kVisEnde);
    p.AddComponent(ende);
    p.AddStoredConnection({steps + 1, 0, steps + 2, 0, {}});
    QString text;
    ASSERT_TRUE(p.SaveToText(QStringLiteral("wachsend"), text));

    const Bitmap24 src = Filled(1, 1, {1, 2, 3});
    EXPECT_EQ(orv::ApplyVisualProgram(text, src), src);
    EXPECT_EQ(RunOn(p, src).code, 10);
    EXPECT_EQ(p.LastRun().State(2185), orv::TRunState::Done); // 1 + 30 * 2184 = 65 521 rows
    EXPECT_EQ(p.LastRun().State(2186), orv::TRunState::Failed);
    EXPECT_EQ(p.LastRun().State(2187), orv::TRunState::Waiting);
}

TEST(VisRun, ApplyAndCache) {
    TORVInvisibleVisPro p;
    Build(p, {kVisStart, kVisEinfacherRahmen, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}});
    QString frame;
    ASSERT_TRUE(p.SaveToText(QStringLiteral("Rahmen"), frame));
    const Bitmap24 src = Pattern(10, 10);
    const Bitmap24 framed = orv::ApplyVisualProgram(frame, src);
    EXPECT_EQ(framed.Width, 70);
    EXPECT_EQ(orv::ApplyVisualProgram(QStringLiteral("kein Programm"), src), src);
    EXPECT_EQ(orv::ApplyVisualProgram(QString(), Bitmap24()), Bitmap24());

    // Room for one framed result and a few small ones.
    orv::TVisproResultCache cache(framed.Data.size() + 4096);
    EXPECT_EQ(cache.Apply(frame, src), framed);
    EXPECT_EQ(cache.Apply(frame, src), framed);
    EXPECT_EQ(cache.Runs(), 1u);

    Bitmap24 changed = src;
    changed.Data[150] ^= 1; // one pixel of another version of the picture
    EXPECT_EQ(cache.Apply(frame, changed), orv::ApplyVisualProgram(frame, changed));
    QString other = frame;
    other.replace(QStringLiteral("Typ=13"), QStringLiteral("Typ=9"));
    EXPECT_EQ(cache.Apply(other, src).Height, 40);
    EXPECT_EQ(cache.Runs(), 3u);
    EXPECT_EQ(cache.Count(), 2u); // the oldest framed result made room
    EXPECT_EQ(cache.Apply(other, src).Height, 40);
    EXPECT_EQ(cache.Runs(), 3u);
    EXPECT_EQ(cache.Apply(frame, src), framed);
    EXPECT_EQ(cache.Runs(), 4u);
}

// A run stops at the first budget it passes, or at a cancel, between two
// steps: the steps after it never run, and the result is the unchanged
// source, never a half-done picture. The chain Start, four times "Oben
// vergrößern", Ende on 10 x 10 pixels holds 100, 400, 700, 1000, 1300 pixels.
TEST(VisRun, BudgetsAndCancelStopTheRunBetweenSteps) {
    struct Case {
        const char* what;
        std::function<void(orv::TVisRunLimits&)> set;
        int executed;
        const char* reason; // part of the reason; null: the run completes
    };
    int asked = 0;
    const Case cases[] = {
        {"default limits", [](orv::TVisRunLimits&) {}, 6, nullptr},
        // 1000 pixels fit, the fourth enlargement's 1300 do not.
        {"pictures", [](orv::TVisRunLimits& l) { l.MaxPixels = 1000; }, 4, "seine Bilder wären zusammen größer als"},
        // Start copies 100, each step fetches and makes one: 600 after the first, 1700 after the second.
        {"work", [](orv::TVisRunLimits& l) { l.MaxWork = 1000; }, 3, "zu viele Schritte"},
        {"time", [](orv::TVisRunLimits& l) { l.MaxTime = {}; }, 1, "länger als 0 Sekunden"},
        {"cancel before the third step",
         [&](orv::TVisRunLimits& l) { l.Cancelled = [&] { return ++asked > 2; }; }, 2, "abgebrochen."},
        {"cancel before the first step", [](orv::TVisRunLimits& l) { l.Cancelled = [] { return true; }; }, 0,
         "abgebrochen."},
    };
    const Bitmap24 src = Pattern(10, 10);
    TORVInvisibleVisPro p;
    Build(p, {kVisStart, 9, 9, 9, 9, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}, {4, 0, 5, 0}, {5, 0, 6, 0}});
    p.SetSourceImage(src, 0, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orv::TVisRunLimits limits;
        c.set(limits);
        const int code = p.Run(limits);
        int executed = 0;
        for (const auto& k : p.LastRun().Components()) executed += k.State == orv::TRunState::Done ? 1 : 0;
        EXPECT_EQ(executed, c.executed);
        if (!c.reason) {
            EXPECT_EQ(code, orv::kVisRunComplete);
            EXPECT_EQ(p.WorkingImage().Height, 130);
            EXPECT_TRUE(p.RunStopReason().isEmpty());
            continue;
        }
        EXPECT_EQ(code, orv::kVisRunStopped);
        EXPECT_EQ(p.WorkingImage(), src);
        EXPECT_TRUE(p.RunStopReason().startsWith(QStringLiteral("Das visuelle Programm wurde abgebrochen")));
        EXPECT_TRUE(p.RunStopReason().contains(QString::fromUtf8(c.reason))) << p.RunStopReason().toStdString();
    }
    // The next run has its own budget.
    EXPECT_EQ(p.Run(), orv::kVisRunComplete);
}

// What the display applies: a program the reader refuses changes nothing,
// one at the limit runs; a cancelled run gives the unchanged picture and is
// not kept, so the next request runs the program.
TEST(VisRun, AppliedProgramsKeepTheReadersLimitAndCancels) {
    const Bitmap24 src = Pattern(10, 10);
    for (const int extra : {orv::kMaxVisComponents - 3, orv::kMaxVisComponents - 2}) {
        SCOPED_TRACE(extra);
        TORVInvisibleVisPro p;
        Build(p, {kVisStart, kVisEinfacherRahmen, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}});
        for (int i = 0; i < extra; ++i) Build(p, {kVisStart}, {}); // unjoined: they copy, nothing more
        QString text;
        ASSERT_TRUE(p.SaveToText(QStringLiteral("Rahmen"), text));
        EXPECT_EQ(orv::ApplyVisualProgram(text, src).Width, 3 + extra <= orv::kMaxVisComponents ? 70 : 10);
    }

    TORVInvisibleVisPro p;
    Build(p, {kVisStart, kVisEinfacherRahmen, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}});
    QString frame;
    ASSERT_TRUE(p.SaveToText(QStringLiteral("Rahmen"), frame));
    orv::TVisproResultCache cache;
    EXPECT_EQ(cache.Apply(frame, src, [] { return true; }), src);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Apply(frame, src).Width, 70);
    EXPECT_EQ(cache.Count(), 1u);
}

// The editor runs a copy of the document on a worker: progress names each
// component before it runs (its state then Running), the user's cancel ends
// the run at the next step, and the outcome is handed back whole while the
// document is edited meanwhile.
TEST(VisRun, OnAWorkerWithProgressAndCancel) {
    TORVInvisibleVisPro p;
    Build(p, {kVisStart, 9, 10, 11, 12, kVisEnde}, {{1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}, {4, 0, 5, 0}, {5, 0, 6, 0}});
    p.SetSourceImage(Pattern(20, 10), 0, QString());

    for (const int cancelAfter : {0, 3}) { // 0: never
        SCOPED_TRACE(cancelAfter);
        const orv::TVisDocument copy(p);
        orv::TVisRun run;
        run.SetSource(p.SourceImage());
        std::vector<Step> steps;
        std::atomic<bool> stop{false};
        orv::TVisRunLimits limits;
        limits.Cancelled = [&] { return stop.load(); };
        limits.Progress = [&](int id, int done, int total) {
            steps.push_back({id, done, total, run.State(id)});
            if (cancelAfter && done + 1 == cancelAfter) stop = true;
        };
        int code = -1;
        std::thread worker([&] { code = run.Run(copy, limits); });
        p.Move(2, 300, 300); // the user goes on editing
        worker.join();

        const int ran = cancelAfter ? cancelAfter : 6;
        ASSERT_EQ(steps.size(), static_cast<size_t>(ran));
        for (int i = 0; i < ran; ++i) EXPECT_EQ(steps[static_cast<size_t>(i)], (Step{i + 1, i, 6, orv::TRunState::Running}));
        EXPECT_EQ(code, cancelAfter ? orv::kVisRunStopped : orv::kVisRunComplete);
        EXPECT_EQ(run.State(ran), orv::TRunState::Done);
        p.TakeRun(std::move(run));
        if (cancelAfter) {
            EXPECT_EQ(p.WorkingImage(), p.SourceImage());
            EXPECT_EQ(p.LastRun().State(ran + 1), orv::TRunState::Waiting);
        } else {
            EXPECT_EQ(p.WorkingImage().Width, 80);
            EXPECT_EQ(p.WorkingImage().Height, 70);
        }
        p.Move(2, 0, 0);
    }
}
