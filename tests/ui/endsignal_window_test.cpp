// SIGTERM while the window imports a folder: the run stops before its next
// picture, what it stored stays, and the program ends by itself with exit
// code 0 (before, the import ran to its end and the program stayed open).
#include "app/endsignals.h"
#include "db/datamodules.h"
#include "db/datatree.h"
#include "dbtestsupport.h"
#include "testsupport.h"
#include "ui/frmmain.h"
#include "ui/importdialogs.h"
#include "ui/orvmain.h"
#include "windowtestsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(EndSignal, WindowImportStopsAtTheNextPictureAndTheProgramEnds) {
    // First: every thread started later (the engine's too) inherits the
    // blocked signals, as in the program's own main().
    orv::WatchEndSignals();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    orvtest::TempArchive archive(orvtest::DbKind::Embedded);
    const QString folder = archive.Home().Path() + QStringLiteral("bilder");
    QDir().mkpath(folder);
    constexpr int kCount = 60;
    orvtest::WriteShadedPictures(folder, QStringLiteral("bild"), kCount, 90);

    int signalledAt = -1;
    QStringList messages;
    orv::StartHooks hooks;
    hooks.AppCreated = [&] {
        auto* t = new QTimer(qApp);
        QObject::connect(t, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<orv::TfImport*>(w)) {
                d->PathEdit()->setText(folder + '/');
                QTreeWidget* tree = d->Categories()->Tree();
                tree->setCurrentItem(orvtest::FindItem(tree, QStringLiteral("Import")));
                d->AuthorBox()->setEditText(QStringLiteral("Anna"));
                d->OkClick();
            } else if (auto* s = qobject_cast<orv::TfStatus*>(w)) {
                if (signalledAt < 0 && s->Gauge()->value() >= 5) {
                    signalledAt = s->Gauge()->value();
                    ::kill(::getpid(), SIGTERM);
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                messages << box->text();
                box->accept();
            }
        });
        t->start(5);
        // A program that stays open is ended here, so that the test fails
        // instead of hanging.
        QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(3); });
    };
    hooks.BeforeLoop = [&](QWidget* w) {
        auto* f = qobject_cast<orv::TfrmMain*>(w);
        ASSERT_NE(f, nullptr) << w->metaObject()->className();
        orv::Modules().Tree->InsertRubrikToDB(QStringLiteral("Import"), -1);
        f->EnterDatabaseMode();
        f->RebuildArchiveTree();
        QTimer::singleShot(0, f, [f] { f->Menu("MImport")->trigger(); });
    };
    QByteArray name = "orv-system";
    char* argv[] = {name.data(), nullptr};
    int argc = 1;
    EXPECT_EQ(orv::RunOrvSystem(argc, argv, hooks), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    ASSERT_GE(signalledAt, 5) << "the import was not seen running";

    const orvtest::CtlRun check = orvtest::RunOrvctl({QStringLiteral("check")}, archive.Home().Path());
    ASSERT_EQ(check.rc, 0) << check.err.toStdString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) Bilder in der DB")).match(check.out);
    ASSERT_TRUE(m.hasMatch()) << check.out.toStdString();
    const int stored = m.captured(1).toInt();
    EXPECT_GE(stored, signalledAt);
    EXPECT_LT(stored, kCount) << "the import ran to its end despite SIGTERM";
}
