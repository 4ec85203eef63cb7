// The program editor window on the offscreen platform: new programs, the
// palette, the storing and loading commands as a sequence (files and the
// archive, embedded and on the server), runs on the worker, the test
// picture, closing with unsaved programs, and the editor's dialogs.
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "db/datavispro.h"
#include "dbtestsupport.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "viewer/pictureservice.h"
#include "vispro/ui/fselectvispro.h"
#include "vispro/ui/ftestbild.h"
#include "vispro/ui/fviewres.h"
#include "vispro/ui/fvispro.h"
#include "vispro/ui/visprosurface.h"
#include "vispro/visprogram.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

using namespace orv;

namespace {

// Polls done until it holds and gives false once more than ms milliseconds have gone by. done is
// asked before the clock, so a condition that already holds returns at once, without processing an
// event.
bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // qWait keeps this thread's event loop running; a plain sleep would leave events queued
        // for the window undelivered for as long as the test waits.
        QTest::qWait(5);
    }
    return true;
}

// A w x h picture of a colour gradient, written as a PNG (lossless, so the
// decoded file equals it); the picture.
Bitmap24 WritePng(const QString& path, int w, int h, int shade = 0) {
    Bitmap24 pic;
    pic.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pic.Row(y) + 3 * x;
            // The first byte of a pixel is the constant shade, the second rises with x and the
            // third with y. The integer division stays below 255: at w = 64 the last column gets
            // 63 * 255 / 64 = 251. Two pictures with different shades therefore differ in every
            // pixel.
            p[0] = static_cast<std::uint8_t>(shade), p[1] = static_cast<std::uint8_t>(x * 255 / w),
            p[2] = static_cast<std::uint8_t>(y * 255 / h);
        }
    WritePictureFile(path, EncodePng(pic, 1));
    return pic;
}

// Answers the editor's questions from queues and records what it said.
struct Script {
    // Opening and saving draw from the same Files queue, so its answers must stand in the order in
    // which the editor asks, whichever of the two it is.
    std::deque<QString> Files, Names, Selections;
    // Unexpected collects the kind of each question that found its queue empty. Nothing fails by
    // itself, so a test that cares has to check the list.
    QStringList Messages, Unexpected;
    // Counts the results shown since the script was last reset; Result and Source below keep just
    // the latest pair.
    int Results = 0;
    Bitmap24 Result, Source;
    // Empty stands for a cancelled dialog, which is the default.
    std::optional<TTestImage> TestAnswer;
    std::optional<TTestImage> TestGiven;
    bool Discard = false;
    QStringList Unsaved;

    // The callbacks hold this script's address, so it must neither move nor go before the window.
    // Assigning a fresh Script to it is fine: the answers are reset and the installed callbacks go
    // on reading the same object.
    void Install(Tfvispro& w) {
        // Takes the front answer, or notes the question and returns nothing. The callbacks capture
        // this lambda by value because it is a local of Install; the copies still work on the one
        // script through this.
        auto pop = [this](std::deque<QString>& q, const char* what) -> std::optional<QString> {
            if (q.empty()) {
                Unexpected << QString::fromLatin1(what);
                return std::nullopt;
            }
            QString s = q.front();
            q.pop_front();
            return s;
        };
        TVisproQuestions& a = w.Questions();
        // An exhausted queue becomes an empty path here, whereas the two name questions below pass
        // the nullopt on, so for them "no answer" and "an empty name" stay different.
        a.OpenFile = [this, pop] { return pop(Files, "open").value_or(QString()); };
        a.SaveFile = [this, pop](const QString&) { return pop(Files, "save").value_or(QString()); };
        a.ProgramName = [this, pop] { return pop(Names, "name"); };
        a.SelectProgram = [this, pop] { return pop(Selections, "select"); };
        a.TestImage = [this](const TTestImage& current) {
            // A copy, so that a test can look at what the editor handed over after the command has
            // returned.
            TestGiven = current;
            return TestAnswer;
        };
        a.ShowResult = [this](const Bitmap24& result, const Bitmap24& source) {
            ++Results;
            Result = result;
            Source = source;
        };
        a.Inform = [this](const QString& text) { Messages << text; };
        a.DiscardUnsaved = [this](const QStringList& unsaved) {
            Unsaved = unsaved;
            return Discard;
        };
    }
};

// The window with its scripted dialogs, as both fixtures drive it.
class EditorWindow {
protected:
    // Opening again replaces the window: the new one is built first, then the assignment destroys
    // the old one.
    void OpenWindow(const TVisproContext& context) {
        window_ = std::make_unique<Tfvispro>(context);
        // The script goes in before show(), so a question raised from then on meets a scripted
        // answer.
        script_.Install(*window_);
        window_->resize(1200, 800);
        window_->show();
    }
    void Trigger(const QString& caption) {
        QAction* a = window_->Command(caption);
        // A fatal assertion in a helper leaves just the helper. The calling test goes on unless it
        // wraps the call in ASSERT_NO_FATAL_FAILURE or checks for the failure itself.
        ASSERT_NE(a, nullptr) << caption.toStdString();
        a->trigger();
    }
    // Needs an open page, as the pointer is not checked. It is looked up on each call, so the
    // result changes with the current tab.
    TORVInvisibleVisPro& Program() { return *window_->CurrentProgram(); }

    // Declared before window_ and so destroyed after it, because the window's callbacks point into
    // the script.
    Script script_;
    std::unique_ptr<Tfvispro> window_;
};

class EditorTest : public ::testing::Test, protected EditorWindow {
protected:
    // The window goes before the home folder it keeps its settings in.
    void TearDown() override { window_.reset(); }
    void Open(const TVisproContext& context = {}) { OpenWindow(context); }
    // Runs the current page and waits for its outcome.
    void Run() {
        // A new page may still be reading its test picture, which counts as busy; Start should
        // find the window idle and the source in place.
        ASSERT_TRUE(WaitUntil([&] { return !window_->Busy(); }));
        Trigger(QStringLiteral("Start"));
        ASSERT_TRUE(WaitUntil([&] { return !window_->Busy(); }));
    }

    // Members of this fixture are destroyed before those of its base EditorWindow. Without the
    // reset in TearDown, the window would outlive both folders.
    orvtest::TempHome home_;
    QTemporaryDir dir_;
};

} // namespace

TEST_F(EditorTest, ANewProgramHasStartAndEndAndThePaletteAddsTheThird) {
    Open();
    EXPECT_FALSE(window_->AddFromPalette(QStringLiteral("Orange-Filter"))); // no page yet
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    ASSERT_NE(window_->CurrentProgram(), nullptr);
    EXPECT_EQ(window_->Pages()->tabText(0), QStringLiteral("neu"));
    // A reference to the live list, so the component added from the palette further down shows up
    // in ks without fetching it again.
    const auto& ks = Program().Components();
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(ks[0].Caption(), QStringLiteral("Start"));
    EXPECT_EQ(ks[0].Identifier, 1);
    EXPECT_EQ(ks[0].Top, 10);
    EXPECT_EQ(ks[1].Caption(), QStringLiteral("Ende"));
    EXPECT_EQ(ks[1].Identifier, 2);
    EXPECT_EQ(ks[1].Top, window_->CurrentSurface()->height() - 50);
    // Centres a component 120 wide, rounding down: on a surface 1000 wide, Left is 440.
    EXPECT_EQ(ks[0].Left, (window_->CurrentSurface()->width() - 120) / 2);
    // Start and Ende come with the page and do not count as a change, so closing an untouched
    // program asks nothing.
    EXPECT_FALSE(window_->Modified(0));

    // A group node adds nothing; a leaf adds its kind at (5, 5).
    QTreeWidget* palette = window_->Palette();
    // Without MatchRecursive the search covers top-level items, which is where groups stand.
    // value(0) gives a null pointer when nothing is found, so the assertion below can report it.
    QTreeWidgetItem* group = palette->findItems(QStringLiteral("Fotographie"), Qt::MatchExactly).value(0);
    ASSERT_NE(group, nullptr);
    // Sends the signal that a double click would cause, without depending on where the item is
    // drawn.
    emit palette->itemDoubleClicked(group, 0);
    QTreeWidgetItem* leaf = palette->findItems(QStringLiteral("Orange-Filter"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(leaf, nullptr);
    emit palette->itemDoubleClicked(leaf, 0);
    ASSERT_EQ(ks.size(), 3u);
    EXPECT_EQ(ks[2].Identifier, 3);
    EXPECT_EQ(ks[2].Kind(), kVisOrangeFilter);
    EXPECT_EQ(QPoint(ks[2].Left, ks[2].Top), QPoint(5, 5));
    EXPECT_TRUE(window_->Modified(0));
    EXPECT_EQ(window_->Pages()->tabText(0), QStringLiteral("neu*"));
    // Start and Ende belong to every program and are not offered.
    EXPECT_TRUE(palette->findItems(QStringLiteral("Start"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

TEST_F(EditorTest, StartOpensTheResultOnlyWhenEndRan) {
    const QString path = dir_.filePath(QStringLiteral("test.png"));
    const Bitmap24 source = WritePng(path, 64, 48);
    struct Case {
        const char* What;
        bool Joined;
        int Results;
        TRunState End;
    };
    const Case cases[] = {
        {"Start joined to Ende", true, 1, TRunState::Done},
        {"Ende never reached", false, 0, TRunState::Waiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The second case must count its results from zero; the window opened next is given the
        // callbacks anew.
        script_ = {};
        Open({nullptr, nullptr, -1, path});
        Trigger(QStringLiteral("Neues Vispro erstellen"));
        if (c.Joined) {
            ASSERT_TRUE(Program().Connect(1, 0, 2, 0, {1, 2}, {3, 4}));
        }
        ASSERT_NO_FATAL_FAILURE(Run());
        EXPECT_EQ(script_.Results, c.Results);
        // 2 is the identifier of Ende. In the unjoined case it stays Waiting, and no result is
        // shown.
        EXPECT_EQ(Program().LastRun().State(2), c.End);
        if (c.Results) {
            // No component lies between Start and Ende, so the picture must come through byte for
            // byte.
            EXPECT_EQ(script_.Result.Data, source.Data);
            EXPECT_EQ(script_.Source.Data, source.Data);
        }
        // An Ende that is not reached is no error either: neither case may produce a message.
        EXPECT_TRUE(script_.Messages.isEmpty()) << script_.Messages.join('|').toStdString();
    }
}

TEST_F(EditorTest, TestbildIsGivenTheSourceAndChangesNothingWithoutAChoice) {
    const QString path = dir_.filePath(QStringLiteral("test.png"));
    const Bitmap24 source = WritePng(path, 64, 48);
    Open({nullptr, nullptr, -1, path});
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    TORVInvisibleVisPro& p = Program();
    // AddComponent returns the new identifier, which the connections need; Start and Ende already
    // hold 1 and 2.
    const int filter = p.AddComponent(kVisOrangeFilter, 300, 200);
    ASSERT_TRUE(p.Connect(1, 0, filter, 0, {}, {}));
    ASSERT_TRUE(p.Connect(filter, 0, 2, 0, {}, {}));
    ASSERT_NO_FATAL_FAILURE(Run());
    ASSERT_EQ(script_.Results, 1);
    // Makes sure that the filter really changed the picture; otherwise the later comparison with
    // the source could not tell source from result.
    ASSERT_NE(script_.Result.Data, source.Data);
    // Adding and connecting have marked the program as changed. Clearing that here lets the
    // Modified check below speak for the Testbild command alone.
    p.MarkSaved();

    // TestAnswer is still empty, so this dialog counts as cancelled.
    Trigger(QStringLiteral("Testbild"));
    ASSERT_TRUE(script_.TestGiven);
    EXPECT_EQ(script_.TestGiven->Picture.Data, source.Data); // not the result
    EXPECT_EQ(script_.TestGiven->Id, -1);
    EXPECT_EQ(script_.TestGiven->Path, path);
    // Cancelled: the same picture, id and path, and nothing to save.
    EXPECT_EQ(p.SourceImage().Data, source.Data);
    EXPECT_EQ(p.TestImageId(), -1);
    EXPECT_EQ(p.TestImagePfad(), path);
    EXPECT_FALSE(p.Modified());

    // A second run starts from the source again, so effects never pile up.
    ASSERT_NO_FATAL_FAILURE(Run());
    // Copied, because the next run overwrites the script's Result.
    const Bitmap24 once = script_.Result;
    ASSERT_NO_FATAL_FAILURE(Run());
    EXPECT_EQ(script_.Result.Data, once.Data);

    // A chosen picture becomes the source.
    const QString other = dir_.filePath(QStringLiteral("other.png"));
    // Differs from the first picture in size as well as in shade, so the two cannot be confused.
    const Bitmap24 second = WritePng(other, 30, 20, 200);
    script_.TestAnswer = TTestImage{second, -1, other};
    Trigger(QStringLiteral("Testbild"));
    EXPECT_EQ(p.SourceImage().Data, second.Data);
    EXPECT_EQ(p.TestImagePfad(), other);
    EXPECT_TRUE(p.Modified());
}

TEST_F(EditorTest, EveryPageGetsItsTestPictureWhenSeveralOpenAtOnce) {
    const QString path = dir_.filePath(QStringLiteral("test.png"));
    const Bitmap24 source = WritePng(path, 64, 48);
    Open({nullptr, nullptr, -1, path});
    for (int i = 0; i < 3; ++i) Trigger(QStringLiteral("Neues Vispro erstellen"));
    // Waiting starts after all three pages are open, so their pictures are requested without a
    // pause in between. Once the window is idle, each page must have its own.
    ASSERT_TRUE(WaitUntil([&] { return !window_->Busy(); }));
    for (int i = 0; i < 3; ++i) {
        window_->Pages()->setCurrentIndex(i);
        EXPECT_EQ(Program().SourceImage().Data, source.Data) << "page " << i;
        EXPECT_TRUE(window_->Command(QStringLiteral("Start"))->isEnabled()) << "page " << i;
    }
}

TEST_F(EditorTest, AProgramWhoseTestPictureIsUnreadableOpensWithAnEmptyOne) {
    TORVInvisibleVisPro stored;
    stored.AddComponent(kVisStart, 10, 10);
    stored.AddComponent(kVisEnde, 10, 300);
    // Nothing is ever written at this path, so reading the picture is bound to fail while the
    // program file itself is sound.
    stored.SetTestImage(-1, dir_.filePath(QStringLiteral("fehlt.jpg")));
    const QString file = dir_.filePath(QStringLiteral("prog.vis"));
    ASSERT_TRUE(stored.SaveToIniFile(file));

    Open();
    script_.Files = {file};
    Trigger(QStringLiteral("Vispro laden"));
    ASSERT_NE(window_->CurrentProgram(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !window_->Busy(); }));
    EXPECT_EQ(window_->Pages()->tabText(0), QStringLiteral("prog"));
    EXPECT_EQ(Program().Components().size(), 2u);
    EXPECT_EQ(Program().TestImageId(), -1);
    // The path outlives the failed read, so storing the program again would not lose it. The
    // failure does not mark the program as changed either.
    EXPECT_EQ(Program().TestImagePfad(), dir_.filePath(QStringLiteral("fehlt.jpg")));
    EXPECT_TRUE(Program().SourceImage().Empty());
    EXPECT_FALSE(Program().Modified());
}

TEST_F(EditorTest, ClosingAsksOnlyAboutUnsavedPrograms) {
    Open();
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    // Two untouched programs: no question.
    EXPECT_TRUE(window_->close());
    // The list is filled when the question is asked, so an empty one shows that it was not.
    EXPECT_TRUE(script_.Unsaved.isEmpty());

    Open();
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    // Goes to the current page, the second one. The first stays untouched, which is why the list
    // below holds a single "neu", without the tab's asterisk.
    window_->AddFromPalette(QStringLiteral("Einfacher Rahmen"));
    script_.Discard = false;
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(script_.Unsaved, QStringList{QStringLiteral("neu")});
    script_.Discard = true;
    EXPECT_TRUE(window_->close());
}

TEST_F(EditorTest, TfTestbildSelectsExactlyTheKnownFileAndGivesOnlyAChosenOne) {
    // The names are close on purpose: "ba.jpg" ends in "a.jpg", and "A.jpg" differs in case alone,
    // so matching by ending or without case would pick a wrong row. The file system must keep
    // a.jpg and A.jpg apart. The content is PNG whatever the name says.
    for (const char* name : {"a.jpg", "ba.jpg", "A.jpg"}) WritePng(dir_.filePath(QString::fromLatin1(name)), 8, 8);
    const Bitmap24 png = WritePng(dir_.filePath(QStringLiteral("c.png")), 20, 10, 77);
    struct Case {
        const char* Known;
        const char* Selected;
    };
    // An empty Selected means that no row may be selected, here because the known file does not
    // exist.
    const Case cases[] = {{"a.jpg", "a.jpg"}, {"A.jpg", "A.jpg"}, {"ba.jpg", "ba.jpg"}, {"fehlt.jpg", ""}};
    for (const Case& c : cases) {
        TfTestbild d({{}, -1, dir_.filePath(QString::fromLatin1(c.Known))}, false);
        EXPECT_EQ(d.Folder(), dir_.path()) << c.Known;
        EXPECT_EQ(d.SelectedFile(), *c.Selected ? dir_.filePath(QString::fromLatin1(c.Selected)) : QString()) << c.Known;
    }

    // OK without a file keeps the dialog open and gives nothing; Abbrechen too.
    TfTestbild d({{}, 0, QString()}, false);
    d.show();
    d.ShowFolder(dir_.path());
    // The three .jpg names and c.png.
    ASSERT_EQ(d.Files()->rowCount(), 4);
    d.OkButton()->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.Hint()->isVisibleTo(&d));
    EXPECT_FALSE(d.Chosen());
    // OK on a file: that file, decoded, as a file (-1).
    for (int r = 0; r < d.Files()->rowCount(); ++r)
        if (d.Files()->item(r, 1)->text() == QStringLiteral("png")) d.Files()->selectRow(r);
    d.OkButton()->click();
    // The dialog does not have to close within the click, so its outcome is read after it has
    // gone.
    ASSERT_TRUE(WaitUntil([&] { return !d.isVisible(); }));
    ASSERT_TRUE(d.Chosen());
    EXPECT_EQ(d.Chosen()->Id, -1);
    EXPECT_EQ(d.Chosen()->Path, dir_.filePath(QStringLiteral("c.png")));
    EXPECT_EQ(d.Chosen()->Picture.Data, png.Data);

    TfTestbild cancelled({{}, -1, dir_.filePath(QStringLiteral("c.png"))}, false);
    cancelled.show();
    // Cancelling after the preview has arrived is the harder case: a picture is loaded, and the
    // dialog must still give none.
    ASSERT_TRUE(WaitUntil([&] { return !cancelled.Preview()->Picture().Empty(); }));
    cancelled.CancelButton()->click();
    EXPECT_FALSE(cancelled.Chosen());
}

// ---- with an archive -------------------------------------------------------

namespace {

class EditorArchiveTest : public orvtest::ArchiveTest, protected EditorWindow {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // A skip or failure in the base SetUp returns from that function alone. Going on would use
        // Modules().Haupt, which may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        Modules().Images = std::make_unique<Tdataimages>(*Modules().Haupt);
        vispro_ = std::make_unique<Tdatavispro>(*Modules().Haupt);
    }
    // Reverse order of use: the window holds pointers to vispro_ and to the image module, and
    // vispro_ is built on the archive connection that the base fixture looks after.
    void TearDown() override {
        window_.reset();
        vispro_.reset();
        ArchiveTest::TearDown();
    }
    // The path stays empty, so the test picture is named by its archive id alone; -1 means none.
    void Open(int bildId = -1) { OpenWindow(TVisproContext{vispro_.get(), &Modules().Images->Read(), bildId, {}}); }
    // Stores the picture file; its id.
    int Store(const QString& path) {
        TImageRecord picture;
        orv_Image& record = picture.Record;
        LoadOrgImage(record, path);
        // The size is fixed rather than read from the file, so path must hold a 1200 x 900
        // picture, as the one caller writes it.
        record.Info.Breite = 1200;
        record.Info.Hoehe = 900;
        BuildVorschau(record);
        BuildThumbnail(record);
        record.RubrikID = 1;
        record.Zeit = QDateTime::currentDateTime();
        // AddImageToDB reports success as 0 and the new id is then in the record; any other
        // outcome becomes -1, which the caller's check for an id above 0 catches.
        return Modules().Images->Store().AddImageToDB(record) == 0 ? record.ID : -1;
    }

    QTemporaryDir dir_;
    std::unique_ptr<Tdatavispro> vispro_;
};

} // namespace

TEST_P(EditorArchiveTest, StoringAndLoadingCommandsInSequence) {
    Open();
    const QString first = dir_.filePath(QStringLiteral("erste.vis"));
    const QString second = dir_.filePath(QStringLiteral("zweite.vis"));
    const QString stored = QStringLiteral("Das visuelle Programm wurde erfolgreich gespeichert.");
    const QString taken = QStringLiteral("In der Datenbank ist schon ein visuelles Programm mit dem Namen \"Orange\" vorhanden.");
    // What the database id must be after a step: None is -1, Stored is a new id to remember, Same
    // is the id remembered earlier.
    enum Db { None, Stored, Same };
    struct Step {
        const char* Command;
        std::deque<QString> Files, Names, Selections; // the answers it needs
        QString File;                                 // the program's file afterwards
        Db Id;
        QString Caption;
        QString Message; // empty: none
    };
    int storedId = -1;
    // Each step starts from the state the previous one left, so they cannot be reordered. Captions
    // are read before the small move at the end of the loop: a successful store or load shows a
    // clean name, while a refused store leaves the asterisk from the move before it, as in
    // "zweite*".
    const Step steps[] = {
        {"Neues Vispro erstellen", {}, {}, {}, {}, None, "neu", {}},
        {"Vispro speichern", {first}, {}, {}, first, None, "erste", {}},
        {"Vispro speichern", {}, {}, {}, first, None, "erste", {}}, // known file: no question
        {"Vispro speichern (Datenbank)", {}, {"Orange"}, {}, {}, Stored, "Orange", stored},
        {"Vispro speichern", {}, {}, {}, {}, Same, "Orange", stored}, // back into the archive, no file
        {"Vispro speichern (Datenbank)", {}, {}, {}, {}, Same, "Orange", stored},
        {"Vispro speichern unter", {second}, {}, {}, second, None, "zweite", {}},
        {"Vispro speichern (Datenbank)", {}, {"Orange"}, {}, {}, None, "zweite*", taken},
        {"Vispro speichern (Datenbank)", {}, {""}, {}, {}, None, "zweite*", {}}, // no name: nothing stored
        {"Vispro laden", {first}, {}, {}, first, None, "erste", {}},
        {"Vispro laden (Datenbank)", {}, {}, {"Orange"}, {}, Same, "Orange", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.Command) + " -> " + s.Caption.toStdString());
        script_.Files = s.Files;
        script_.Names = s.Names;
        script_.Selections = s.Selections;
        script_.Messages.clear();
        Trigger(QString::fromUtf8(s.Command));
        EXPECT_TRUE(script_.Unexpected.isEmpty()) << script_.Unexpected.join(',').toStdString();
        script_.Unexpected.clear();
        // Left-over answers are as wrong as missing ones: they mean that the editor skipped a
        // question it should have put.
        EXPECT_TRUE(script_.Files.empty() && script_.Names.empty() && script_.Selections.empty()) << "answer not asked for";
        ASSERT_NE(window_->CurrentProgram(), nullptr);
        const TORVInvisibleVisPro& p = Program();
        EXPECT_EQ(p.FilePath(), s.File);
        // Taken over before the comparison below, which therefore says nothing new for a Stored
        // step; the check for an id above 0 is what tests that one.
        if (s.Id == Stored) storedId = p.DatabaseId();
        EXPECT_EQ(p.DatabaseId(), s.Id == None ? -1 : storedId);
        EXPECT_TRUE(s.Id == None || storedId > 0);
        EXPECT_EQ(window_->Pages()->tabText(window_->Pages()->currentIndex()), s.Caption);
        EXPECT_EQ(script_.Messages, s.Message.isEmpty() ? QStringList() : QStringList{s.Message});
        EXPECT_TRUE(s.File.isEmpty() || QFile::exists(s.File));
        // Each step changes the program a little, so the next store has news.
        window_->CurrentSurface()->MoveComponent(1, {1, 0});
    }
    // The update reached the archive: the stored text is the program's now.
    QString text;
    ASSERT_EQ(vispro_->LoadVispro(QStringLiteral("Orange"), text), 0);
    TORVInvisibleVisPro back;
    ASSERT_TRUE(back.LoadFromText(text));
    // If Start begins at L, the sixth step is the last to store "Orange", with Left at L + 5. The
    // final step loads that, and the loop then moves Start once more to L + 6, hence the
    // difference of 1.
    EXPECT_EQ(back.Components()[0].Left, Program().Components()[0].Left - 1);
}

TEST_P(EditorArchiveTest, AnArchivePictureIsTheTestPictureAsItsFullOriginal) {
    const QString path = dir_.filePath(QStringLiteral("gross.png"));
    const Bitmap24 original = WritePng(path, 1200, 900, 40);
    const int id = Store(path);
    // On failure the archive's error log goes into the message, since the -1 from Store carries no
    // reason.
    ASSERT_GT(id, 0) << orvtest::ReadFileText(Archive().Home().File(QStringLiteral("orverror.log"))).toStdString();
    Open(id);
    Trigger(QStringLiteral("Neues Vispro erstellen"));
    ASSERT_TRUE(WaitUntil([&] { return !window_->Busy(); }));
    EXPECT_EQ(Program().TestImageId(), id);
    EXPECT_TRUE(Program().TestImagePfad().isEmpty());
    // The record also has a preview and a thumbnail; the full width and the equal bytes show that
    // neither was taken for the source.
    EXPECT_EQ(Program().SourceImage().Width, 1200);
    EXPECT_EQ(Program().SourceImage().Data, original.Data);

    // Without a path, "Ausgangsbild" shows that picture too, beside the result.
    const int frame = Program().AddComponent(kVisEinfacherRahmen, 300, 200);
    ASSERT_TRUE(Program().Connect(1, 0, frame, 0, {}, {}));
    ASSERT_TRUE(Program().Connect(frame, 0, 2, 0, {}, {}));
    Trigger(QStringLiteral("Start"));
    ASSERT_TRUE(WaitUntil([&] { return !window_->Busy(); }));
    ASSERT_EQ(script_.Results, 1);
    EXPECT_EQ(script_.Source.Data, original.Data);
    // The frame is added around the picture, so the result must be wider than the 1200 of the
    // original.
    EXPECT_GT(script_.Result.Width, 1200);
}

TEST_P(EditorArchiveTest, SelectionOkWithoutAChoiceStaysOpen) {
    orv::TORVInvisibleVisPro p;
    QString text;
    // A program without components is enough here, as the dialog is tested on the name.
    ASSERT_TRUE(p.SaveToText(QStringLiteral("Rahmen"), text));
    ASSERT_GT(vispro_->AddVispro(text, QStringLiteral("Rahmen")), 0);
    Tfselectvispro d(*vispro_);
    d.show();
    ASSERT_EQ(d.List()->count(), 1);
    d.OkButton()->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.Hint()->isVisibleTo(&d));
    // The refused OK must leave no choice behind, for the same dialog is then used to make a valid
    // one.
    EXPECT_FALSE(d.Chosen());
    d.List()->setCurrentRow(0);
    d.OkButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Chosen(), QStringLiteral("Rahmen"));
}

// TEST_P bodies run once an instantiation supplies their parameters, so the fixture has to be
// named here for the tests above to take part.
ORV_ARCHIVE_TEST_SUITE(EditorArchiveTest);
