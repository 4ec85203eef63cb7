// The main window's program commands over a small archive: the editor opened
// with the current picture, a program stored there and linked to the picture,
// and the optimised preview showing exactly what orvctl's run of that program
// gives.
#include "db/datamodules.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "ui/previewpanel.h"
#include "viewer/showimage.h"
#include "viewer/ui/orvshowimage.h"
#include "vispro/ui/fselectvispro.h"
#include "vispro/ui/fvispro.h"
#include "vispro/visprogram.h"
#include "windowtestsupport.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>

using namespace orv;
using orvtest::ModalDriver;
using orvtest::WaitUntil;

namespace {

class VisproCommandsTest : public orvtest::SmallArchiveWindowTest {};

} // namespace

TEST_F(VisproCommandsTest, AProgramStoredInTheEditorAndLinkedShowsThePreviewAsOrvctlRunsIt) {
    const int id = ShowPicture(QStringLiteral("Tiere"), QStringLiteral("Hund00.jpg"));
    ASSERT_GT(id, 0);

    // In the editor: Start -> "Einfacher Rahmen" -> "Sättigung +50" -> Ende, stored as "Rahmen".
    int editors = 0;
    TVisproContext given;
    QStringList editorMessages;
    {
        ModalDriver driver([&](QWidget* w) {
            auto* editor = qobject_cast<Tfvispro*>(w);
            if (!editor) return;
            ++editors;
            editor->Questions().ProgramName = [] { return std::optional<QString>(QStringLiteral("Rahmen")); };
            editor->Questions().Inform = [&](const QString& text) { editorMessages << text; };
            editor->Command(QStringLiteral("Neues Vispro erstellen"))->trigger();
            TORVInvisibleVisPro& p = *editor->CurrentProgram();
            given = {nullptr, nullptr, p.TestImageId(), p.TestImagePfad()};
            const int frame = p.AddComponent(kVisEinfacherRahmen, 200, 100);
            const int bright = p.AddComponent(kVisHelligkeitPlus50, 200, 200);
            p.Connect(1, 0, frame, 0, {}, {});
            p.Connect(frame, 0, bright, 0, {}, {});
            p.Connect(bright, 0, 2, 0, {}, {});
            editor->Command(QStringLiteral("Vispro speichern (Datenbank)"))->trigger();
            editor->close();
        });
        window_->Menu(QStringLiteral("MVispro"))->trigger();
        EXPECT_TRUE(driver.messages.isEmpty());
    }
    ASSERT_EQ(editors, 1);
    EXPECT_EQ(given.BildId, id); // the editor's test picture is the current archive picture
    EXPECT_EQ(editorMessages, QStringList{QStringLiteral("Das visuelle Programm wurde erfolgreich gespeichert.")});

    // Linked through the selection dialog.
    {
        ModalDriver driver([&](QWidget* w) {
            auto* select = qobject_cast<Tfselectvispro*>(w);
            if (!select) return;
            const auto items = select->List()->findItems(QStringLiteral("Rahmen"), Qt::MatchExactly);
            if (!items.isEmpty()) select->List()->setCurrentItem(items.first());
            select->OkButton()->click();
        });
        window_->Menu(QStringLiteral("BVispro"))->trigger();
        EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Das Vispro wurde mit dem Bild verknüpft.")});
    }

    // The optimised preview against orvctl's run of the stored program on the same picture.
    window_->Menu(QStringLiteral("BOptimiert"))->trigger();
    TOrvShowImage* preview = window_->PreviewPanel()->Preview();
    ASSERT_TRUE(WaitUntil([&] { return !preview->IsEmpty() && !preview->Settings().VisproText.isEmpty() &&
                                       preview->BackBuffer().size() == preview->size(); }));
    // What the preview painted, and from which picture; then the archive is
    // left to orvctl.
    const Bitmap24 shownPicture = preview->Picture();
    TShowSettings plain = preview->Settings();
    plain.DisplayMode = TDisplayMode::Normal;
    plain.VisproText.clear();
    const QSize area = preview->size();
    QImage painted;
    ASSERT_TRUE(WaitUntil([&] {
        painted = preview->BackBuffer();
        return painted.size() == area && painted != BuildShowBuffer(shownPicture, area.width(), area.height(), plain);
    }));
    window_.reset();
    ReleaseDataModules();

    const QString in = archive_->Home().File(QStringLiteral("vorschau.png"));
    const QString out = archive_->Home().File(QStringLiteral("optimiert.png"));
    WritePictureFile(in, EncodePng(shownPicture, 1));
    const orvtest::CtlRun run = orvtest::RunOrvctl({"vispro", "run", "Rahmen", in, out}, archive_->Home().Path());
    ASSERT_EQ(run.rc, 0) << run.err.toStdString();
    TOrvDIBImage expected;
    ASSERT_EQ(expected.LoadFromFile(out), 0);
    EXPECT_GT(expected.Width(), shownPicture.Width); // the frame made it larger
    EXPECT_EQ(painted, BuildShowBuffer(expected.Picture, area.width(), area.height(), plain));
}

TEST_F(VisproCommandsTest, LinkingNeedsAnArchivePicture) {
    ASSERT_LT(window_->CurrentArchivePicture(), 0); // the archive is shown, no picture of it yet
    ModalDriver driver([](QWidget* w) {
        if (auto* select = qobject_cast<Tfselectvispro*>(w)) select->reject();
    });
    window_->Menu(QStringLiteral("BVispro"))->trigger();
    QTest::qWait(50);
    EXPECT_EQ(driver.messages,
              QStringList{QStringLiteral("Ein visuelles Programm kann nur einem Bild des Archivs zugewiesen werden.")});
}
