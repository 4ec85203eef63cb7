// The slideshow in the viewer and in its own window: transitions, the end of
// the list, and a picture that cannot be loaded.
#include "testsupport.h"
#include "app/failure.h"
#include "viewer/ui/fpictureview.h"
#include "viewer/ui/frmvollbild.h"
#include "viewer/ui/rasterview.h"
#include "viewertest.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace orv;
using namespace viewertest;

namespace {

struct Show {
    orvtest::TempHome home;
    QTemporaryDir dir;
    QStringList files;
    QStringList messages;
    std::unique_ptr<TfrmVollbild> v;
    std::vector<Bitmap24> frames;

    explicit Show(TSlideOptions o) {
        App();
        files << WritePicture(dir, "1.bmp", 240, 160, 10) << WritePicture(dir, "2.bmp", 160, 240, 100)
              << WritePicture(dir, "3.bmp", 300, 100, 170);
        v = std::make_unique<TfrmVollbild>();
        v->ShowMessage = [this](int code, const QString& p) { messages << QStringLiteral("%1 %2").arg(code).arg(p); };
        v->setWindowState(Qt::WindowNoState);
        v->resize(400, 300);
        v->show();
        v->SetSlideOptions(o);
    }
    void Open() {
        v->OpenFile(files[0]);
        ASSERT_TRUE(WaitFor([&] { return v->LoadedIndex() == 0; }));
        Spin(50); // the first paint and any resize settle
        QObject::connect(v.get(), &TfrmVollbild::Painted, [this](const Bitmap24& r) { frames.push_back(r); });
    }
    // Starts the show. The options ask for 30 s per picture, so the test
    // gives the ticks itself (Tick) and the timer only tells whether the show runs.
    void Start() {
        v->ToggleSlideshow();
        ASSERT_TRUE(v->SlideshowRunning());
        EXPECT_EQ(v->SlideshowTimer().interval(), 30000);
    }
    void Tick() { v->SlideshowTick(); }
};

} // namespace

TEST(Slideshow, EachTransitionShowsFourFramesEndingWithTheNewPicture) {
    for (int algo = 1; algo <= 3; ++algo) {
        Show s({static_cast<std::uint8_t>(algo), 30, 0, 0});
        s.Open();
        const Bitmap24 first = s.v->PaintPicture();
        s.Start();
        for (std::size_t change = 1; change <= 2; ++change) {
            s.Tick();
            ASSERT_TRUE(WaitFor([&] { return s.frames.size() >= 4 * change; })) << s.frames.size() << " frames";
            Spin(250); // no frame follows the fourth
        }
        EXPECT_TRUE(s.v->SlideshowRunning());
        s.Tick(); // at the last picture: the show ends
        EXPECT_FALSE(s.v->SlideshowRunning());
        ASSERT_EQ(s.frames.size(), 8u) << "transition " << algo;
        EXPECT_EQ(s.v->CurrentIndex(), 2); // stopped at the last picture
        const Bitmap24* old = &first;
        for (int change = 0; change < 2; ++change) {
            const Bitmap24& shown = s.frames[change * 4 + 3];
            for (int step = 1; step <= 3; ++step) {
                Bitmap24 expected;
                BuildTransitionFrame(algo, shown, *old, step, expected);
                const Bitmap24& got = s.frames[change * 4 + step - 1];
                EXPECT_EQ(got, expected) << "transition " << algo << " change " << change << " step " << step;
                EXPECT_NE(got, shown);
                EXPECT_NE(got, *old);
            }
            old = &shown;
        }
        EXPECT_EQ(s.frames.back(), s.v->PaintPicture());
        EXPECT_TRUE(s.messages.isEmpty());
    }
}

TEST(Slideshow, WithoutTransitionEachPictureIsPaintedOnceAndTheModeApplies) {
    Show s({0, 30, 1, 0});
    s.Open();
    s.Start();
    for (int index = 1; index <= 2; ++index) {
        s.Tick();
        ASSERT_TRUE(WaitFor([&] { return s.v->LoadedIndex() == index; }));
    }
    s.Tick();
    EXPECT_FALSE(s.v->SlideshowRunning());
    Spin(150);
    ASSERT_EQ(s.frames.size(), 2u);
    // From the first tick on the pictures are grey.
    const std::uint8_t* centre = s.frames.back().Row(s.frames.back().Height / 2) + s.frames.back().Width / 2 * 3;
    EXPECT_EQ(centre[0], centre[1]);
    EXPECT_EQ(centre[1], centre[2]);
    // Starting again at the last picture stops on the next tick; stepping back continues.
    s.v->ToggleSlideshow();
    EXPECT_TRUE(s.v->SlideshowRunning());
    s.Tick();
    EXPECT_FALSE(s.v->SlideshowRunning());
    EXPECT_EQ(s.v->CurrentIndex(), 2);
}

TEST(Slideshow, APictureThatFailsPausesTheShowKeepingThePictureShown) {
    Show s({2, 30, 0, 0});
    orvtest::WriteFileBytes(s.files[1], "BM broken");
    s.Open();
    const TPlacedRect drawn = s.v->DrawnRect();
    s.Start();
    s.Tick();
    ASSERT_TRUE(WaitFor([&] { return !s.v->SlideshowRunning(); })); // paused by the failure
    Spin(300);
    EXPECT_EQ(s.v->CurrentIndex(), 1);
    EXPECT_EQ(s.messages, QStringList{QStringLiteral("4370 %1").arg(s.files[1])});
    // The first picture stays on display with its counter and name.
    EXPECT_EQ(s.v->LoadedIndex(), 0);
    EXPECT_EQ(s.v->Status1Text(), "1/3");
    EXPECT_EQ(s.v->Status2Text(), s.files[0]);
    EXPECT_EQ(s.v->DrawnRect(), drawn);
    EXPECT_TRUE(s.frames.empty()); // no transition towards a picture that is not there
    // The user's key goes on.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(s.v.get(), &down);
    ASSERT_TRUE(WaitFor([&] { return s.v->LoadedIndex() == 2; }));
    EXPECT_EQ(s.v->Status1Text(), "3/3");
    EXPECT_EQ(s.messages.size(), 1);
}

TEST(PictureView, ShowsTheListToItsEndInTheChosenMode) {
    orvtest::TempHome home;
    App();
    QTemporaryDir dir;
    std::vector<TImageListe> list(3);
    for (int i = 0; i < 3; ++i) {
        list[i].Pfad = WritePicture(dir, QStringLiteral("%1.bmp").arg(i), 200, 100, 30 * i);
        list[i].Titel = QStringLiteral("%1.bmp").arg(i);
    }
    for (int start : {0, 2}) {
        TfPictureView view;
        view.SetSlideOptions({1, 30, 1, 1});
        EXPECT_EQ(view.ShowTimer().interval(), 30000); // the test gives the ticks itself
        view.SetPictureList(&list, start);
        std::vector<std::pair<int, Bitmap24>> shown;
        QObject::connect(&view, &TfPictureView::PictureShown,
                         [&](int index, bool) { shown.push_back({index, view.PaintPicture()}); });
        view.resize(400, 330);
        view.show();
        ASSERT_TRUE(WaitFor([&] { return !shown.empty(); }));
        EXPECT_EQ(view.Counter(), QStringLiteral("%1/3").arg(start + 1));
        EXPECT_EQ(view.Bezeichnung(), list[start].Pfad);
        EXPECT_TRUE(view.ShowTimer().isActive());
        for (int i = start + 1; i < 3; ++i) {
            view.Tick();
            ASSERT_TRUE(WaitFor([&] { return shown.size() == static_cast<std::size_t>(i - start + 1); }));
        }
        view.Tick(); // at the last picture: the window closes
        EXPECT_FALSE(view.isVisible());
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(3 - start));
        for (const auto& [index, paint] : shown) {
            const std::uint8_t* c = paint.Row(paint.Height / 2) + paint.Width / 2 * 3;
            // The first picture in its colours, the following ones grey.
            if (index == start)
                EXPECT_NE(c[0], c[2]);
            else
                EXPECT_EQ(c[0], c[2]);
        }
    }
}

// Each handler of the slideshow window runs under its own error-log code.
TEST(PictureView, EachHandlerLogsItsFailureUnderItsOwnCode) {
    orvtest::TempHome home;
    App();
    QTemporaryDir dir;
    std::vector<TImageListe> list(6);
    for (int i = 0; i < 6; ++i) list[i].Pfad = WritePicture(dir, QStringLiteral("%1.bmp").arg(i), 200, 100, 30 * i);
    TfPictureView view;
    view.SetSlideOptions({1, 30, 0, 1});
    view.SetPictureList(&list, 0);
    view.resize(400, 330);
    const auto key = [&view] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    };
    struct Case {
        std::uint16_t code;
        const char* handler;
        std::function<void()> run;
    } cases[] = {
        {3414, "creation", [] { TfPictureView other; }},
        {3412, "SetSlideOptions", [&] { view.SetSlideOptions({1, 30, 0, 1}); }},
        {3416, "activation", [&] { view.show(); }},
        {3411, "building the picture", [&] { view.Tick(); }},
        {3410, "painting", [&] { view.Tick(); }},
        {3417, "show tick", [&] { view.Tick(); }},
        {3418, "transition tick", [&] { view.Tick(); }},
        {3415, "keys", key},
    };
    for (const Case& c : cases) {
        failtest::FailNextAt(c.code);
        c.run();
        EXPECT_TRUE(WaitFor([] { return failtest::Armed() == 0; }, 2000)) << c.handler << " did not run under " << c.code;
        failtest::FailNextAt(0);
    }
    const QString log = orvtest::ReadFileText(home.File("orverror.log"));
    for (const Case& c : cases) EXPECT_TRUE(log.contains(QStringLiteral(" : 2 - %1 - ").arg(c.code))) << c.handler;
}
