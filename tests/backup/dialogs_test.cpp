// The backup settings, restore and progress windows on the offscreen platform.
#include "backup/ui/frmbackup.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Hooks that record the messages and answer the folder dialog with a
// prepared folder.
struct Recorded {
    // The codes pile up over a whole test and are not reset, so each expectation lists all
    // messages so far; that also shows that a click gave exactly one message.
    std::vector<int> messages;
    QString folder;
    // The lambdas capture this, so the Recorded must stay in place and outlive the dialog. The
    // tests ensure it by declaring rec before dlg, which destroys dlg first.
    orv::TBackupDialogHooks Hooks() {
        orv::TBackupDialogHooks h;
        // The folder is read when the dialog asks for it, so a test can change it between two
        // clicks.
        h.ChooseFolder = [this](QWidget*) { return folder; };
        h.ShowMessage = [this](int code) { messages.push_back(code); };
        return h;
    }
};

// Drives the dialog through its own widgets in three clicks on BOk: a folder in use, a missing
// name, then valid input. Only the last may accept the dialog.
TEST(BackupDialogs, BackupSettingsCheckTheFolderAndTheName) {
    QTemporaryDir dir;
    Recorded rec;
    orv::TfrmBackup dlg(nullptr, rec.Hooks());
    dlg.show();
    EXPECT_EQ(dlg.CBSize->currentText(), QStringLiteral("640 MB"));
    EXPECT_TRUE(dlg.EBackupDir->text().isEmpty());

    // A folder that holds a file: error 129, the dialog stays open.
    orvtest::WriteFileBytes(dir.path() + QStringLiteral("/datei.txt"), "x");
    dlg.EBackupDir->setText(dir.path());
    dlg.EName->setText(QStringLiteral("Sicherung"));
    dlg.BOk->click();
    EXPECT_EQ(rec.messages, std::vector<int>{129});
    EXPECT_TRUE(dlg.isVisible());

    // A folder that does not exist yet is created and accepted, but not
    // without a name.
    const QString fresh = dir.path() + QStringLiteral("/neu/sicherung");
    // The folder is valid now, so the next message, 130, can only come from the empty name.
    dlg.EBackupDir->setText(fresh);
    dlg.EName->clear();
    dlg.BOk->click();
    EXPECT_EQ(rec.messages, (std::vector<int>{129, 130}));
    dlg.EName->setText(QStringLiteral("Sicherung"));
    // findText gives -1 for a missing entry, which would clear the selection; the SizeMb check
    // below would then fail.
    dlg.CBSize->setCurrentIndex(dlg.CBSize->findText(QStringLiteral("100 MB")));
    dlg.BOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Neither "neu" nor "sicherung" existed, so both levels have to be created. Folder() also ends
    // in a slash that the typed text did not have.
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_EQ(dlg.Folder(), fresh + QLatin1Char('/'));
    EXPECT_EQ(dlg.SizeMb(), 100);
    EXPECT_EQ(dlg.BackupName(), QStringLiteral("Sicherung"));
}

// The folder can come in by two ways, the chooser button and the text field. Both have to refuse a
// folder without backup.ini with message 131.
TEST(BackupDialogs, RestoreFolderWithoutIndexIsRefusedAndTheFieldKept) {
    QTemporaryDir dir;
    Recorded rec;
    orv::TfrmRestore dlg(nullptr, rec.Hooks());
    dlg.show();
    // The trailing slash matters: the field and Folder() are compared with this exact text.
    const QString set = dir.path() + QStringLiteral("/set/");
    QDir().mkpath(set);
    orvtest::WriteFileBytes(set + QStringLiteral("backup.ini"), "[BACKUP]\r\nNAME=Urlaub 2024\r\nVERSION=2\r\n");
    rec.folder = set;
    dlg.BBackupDir->click();
    EXPECT_EQ(dlg.EBackupDir->text(), set);
    EXPECT_EQ(dlg.LBackupName->text(), QStringLiteral("Urlaub 2024"));

    // A refused choice must leave the earlier valid folder in the field.
    rec.folder = dir.path(); // no backup.ini there
    dlg.BBackupDir->click();
    EXPECT_EQ(rec.messages, std::vector<int>{131});
    EXPECT_EQ(dlg.EBackupDir->text(), set);

    // Typed text does not pass through the chooser, so it is the click on BOk that has to check
    // it. The second 131 shows that it does.
    dlg.EBackupDir->setText(dir.path());
    dlg.BOk->click();
    EXPECT_EQ(rec.messages, (std::vector<int>{131, 131}));
    dlg.EBackupDir->setText(set);
    dlg.BOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Folder(), set);
}

class ProgressWindowTest : public orvtest::ArchiveTest {};

TEST_P(ProgressWindowTest, CannotBeClosedWhileABackupRunsAndReportsTheOutcome) {
    // Images comes first because the backup module is built from a reference to it.
    orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
    orv::Modules().Backup = std::make_unique<orv::Tdatabackup>(*orv::Modules().Haupt, *orv::Modules().Images);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/set/");
    orv::Tfbackupstat win(*orv::Modules().Backup, orv::Tfbackupstat::Modus::Backup);
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Backup"));
    win.SetBackup(folder, QStringLiteral("Test"), 100);
    int steps = 0;
    bool stayedOpen = true;
    QStringList labels;
    // Each step tries both ways of leaving the window. stayedOpen is and-ed, so one step with the
    // window hidden or BSchliessen enabled keeps it false to the end.
    win.AfterStep = [&] {
        ++steps;
        labels << win.LSchritt->text();
        win.close();
        win.reject();
        stayedOpen = stayedOpen && win.isVisible() && !win.BSchliessen->isEnabled();
    };
    // The marker tells "ShowOutcome was not called" apart from a call with an empty text.
    QString shown = QStringLiteral("<nichts>");
    win.ShowOutcome = [&](const QString& text, bool) { shown = text; };
    win.show();
    // The run advances while events are processed. The round limit turns a run that hangs into a
    // failed assertion instead of an endless test.
    for (int i = 0; i < 200 && !win.Finished(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(win.Finished());
    EXPECT_GT(steps, 3);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(labels.contains(QStringLiteral("Sichere Wörterbuch"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown, QStringLiteral("<nichts>")) << "an empty archive is saved without a message";
    EXPECT_FALSE(win.PBSchritt->isTextVisible());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("backup1.tar")).isFile());
    EXPECT_TRUE(win.BSchliessen->isEnabled());
    // The same close() that had no effect during the run must work once it is over.
    win.close();
    EXPECT_FALSE(win.isVisible());

    // A restore from a folder without a set shows its failure.
    orv::Tfbackupstat restore(*orv::Modules().Backup, orv::Tfbackupstat::Modus::Restore);
    EXPECT_EQ(restore.windowTitle(), QStringLiteral("Backup wiederherstellen"));
    restore.SetRestore(dir.path() + QStringLiteral("/gibtsnicht/"));
    // The check of failed sits inside the callback and would be skipped if it were not called; in
    // that case shown keeps its marker and the text check below fails.
    restore.ShowOutcome = [&](const QString& text, bool failed) {
        shown = text;
        EXPECT_TRUE(failed);
    };
    restore.show();
    for (int i = 0; i < 100 && !restore.Finished(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(shown.contains(QStringLiteral("BackupDir existiert nicht nicht"))) << shown.toStdString();
}

// "Abbrechen" during a run stops it at the next step as an end signal does:
// a backup leaves nothing in its folder, a restore keeps what it restored;
// both say so and the window can be closed. A restore's total bar is full
// only at its very end.
TEST_P(ProgressWindowTest, AbbrechenStopsTheRunAndTheTotalBarFillsOnlyAtTheEnd) {
    orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
    orv::Modules().Backup = std::make_unique<orv::Tdatabackup>(*orv::Modules().Haupt, *orv::Modules().Images);
    QTemporaryDir dir;
    const QString set = dir.path() + QStringLiteral("/set/");
    {
        // Writes the set that both the full restore and the cancelled restore below read from.
        orv::Tfbackupstat whole(*orv::Modules().Backup, orv::Tfbackupstat::Modus::Backup);
        whole.SetBackup(set, QStringLiteral("Test"), 100);
        whole.ShowOutcome = [](const QString&, bool) {};
        whole.show();
        for (int i = 0; i < 200 && !whole.Finished(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(whole.Finished());
    }

    // The restore of the whole set: the total bar below full until the last step.
    {
        orv::Tfbackupstat restore(*orv::Modules().Backup, orv::Tfbackupstat::Modus::Restore);
        restore.SetRestore(set);
        std::vector<std::pair<int, int>> total;
        // The maximum is recorded along with the value, so each value is compared with the maximum
        // of its own step.
        restore.AfterStep = [&] { total.emplace_back(restore.PBGesamt->value(), restore.PBGesamt->maximum()); };
        restore.ShowOutcome = [](const QString&, bool) {};
        restore.show();
        for (int i = 0; i < 200 && !restore.Finished(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(restore.Finished());
        // With fewer entries the loop below would prove little, and back() needs at least one.
        ASSERT_GT(total.size(), 2u);
        // Covers all entries but the last: with 5 entries k runs from 0 to 3. Writing k + 1 on the
        // left avoids the unsigned wrap of size() - 1.
        for (std::size_t k = 0; k + 1 < total.size(); ++k)
            EXPECT_LT(total[k].first, total[k].second) << "step " << k << " of " << total.size();
        EXPECT_EQ(total.back().first, total.back().second);
    }

    // The restore row depends on the set written in the first block, so the order of the blocks
    // matters.
    struct Case {
        orv::Tfbackupstat::Modus modus;
        QString folder;
        QString outcome;
    } cases[] = {
        {orv::Tfbackupstat::Modus::Backup, dir.path() + QStringLiteral("/abgebrochen/"),
         QStringLiteral("Die Sicherung wurde abgebrochen. Die Dateien dieser Sicherung wurden wieder gelöscht.")},
        {orv::Tfbackupstat::Modus::Restore, set,
         QStringLiteral("Die Wiederherstellung wurde abgebrochen. Die bis dahin wiederhergestellten Bilder bleiben "
                        "im Archiv.")},
    };
    for (const Case& c : cases) {
        orv::Tfbackupstat win(*orv::Modules().Backup, c.modus);
        if (c.modus == orv::Tfbackupstat::Modus::Backup) win.SetBackup(c.folder, QStringLiteral("Test"), 100);
        else win.SetRestore(c.folder);
        int steps = 0;
        win.AfterStep = [&] {
            // A real mouse click has no effect on a disabled button, so this also shows that
            // BAbbrechen is enabled during the run. If the click were lost, steps would go past 2.
            if (++steps == 2) QTest::mouseClick(win.BAbbrechen, Qt::LeftButton);
        };
        QString shown;
        win.ShowOutcome = [&](const QString& text, bool) { shown = text; };
        EXPECT_FALSE(win.BAbbrechen->isEnabled());
        win.show();
        for (int i = 0; i < 200 && !win.Finished(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(win.Finished());
        EXPECT_EQ(steps, 2) << "the run went on after the click";
        EXPECT_EQ(shown, c.outcome);
        EXPECT_FALSE(win.BAbbrechen->isEnabled());
        EXPECT_TRUE(win.BSchliessen->isEnabled());
    }
    // Hidden files count as well. The check also holds if the folder itself does not exist.
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/abgebrochen")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QFileInfo(set + QStringLiteral("backup1.tar")).isFile()) << "the set restored from is kept";
}

ORV_ARCHIVE_TEST_SUITE(ProgressWindowTest);

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. A platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Widgets need a living QApplication, so it is created here and lasts until all tests have
    // returned.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
