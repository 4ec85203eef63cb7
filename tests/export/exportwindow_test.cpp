// The export window on a real archive (offscreen): what it shows on opening,
// the template buttons, removing entries, and the export with its messages.
#include "db/datamodules.h"
#include "export/ui/frmexport.h"
#include "exportfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTableView>
#include <QCheckBox>
#include <QTimer>

namespace {

using orvtest::Pattern;

class ExportWindowTest : public orvtest::ExportArchiveTest {
protected:
    QString Name(orv::Tfexport& w, int row) {
        return w.List()->model()->index(row, 3).data().toString();
    }
    // Answers the next message box with the button; gives its text.
    std::shared_ptr<QString> Answer(QMessageBox::StandardButton button) {
        auto text = std::make_shared<QString>();
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, text, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            *text = box->text();
            box->button(button)->click();
            timer->deleteLater();
        });
        timer->start(10);
        return text;
    }
};

TEST_P(ExportWindowTest, OpensSortedByIdAndNamesFollowTemplateAndPositions) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const int a = Store(Pattern(300, 200, 1), "Turm", "Jürg Müller", zeit);
    const int b = Store(Pattern(300, 200, 2), "Brücke", "Anna", zeit);
    const int c = Store(Pattern(300, 200, 3), "Alm", "Cem", zeit);
    std::vector<orv::TImageListe> list = Rows({c, a, b});
    orv::Tfexport w(orv::Modules().Images->Read(), list);

    EXPECT_EQ(w.windowTitle(), "Export");
    EXPECT_EQ(w.TemplateEdit()->text(), "[autor]_bild_[id].jpg");
    EXPECT_EQ(list[0].ID, a);
    EXPECT_EQ(Name(w, 0), QStringLiteral("JrgMller_bild_%1.jpg").arg(a, 3, 10, QLatin1Char('0')));
    ASSERT_NE(w.Preview()->pixmap().width(), 0); // the first entry's thumbnail
    EXPECT_LE(w.Preview()->pixmap().width(), 141);

    // A placeholder button inserts at the caret.
    w.TemplateEdit()->setText("[count]-.png");
    w.TemplateEdit()->setCursorPosition(8);
    w.BPlaceholderClick(2);
    EXPECT_EQ(w.TemplateEdit()->text(), "[count]-[titel].png");
    EXPECT_EQ(Name(w, 2), "002-Alm.png");

    // Removing an entry renumbers the ones after it.
    w.List()->setCurrentIndex(w.List()->model()->index(0, 0));
    w.MBildLoeschenClick();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Name(w, 0), "000-Brcke.png");
    EXPECT_EQ(Name(w, 1), "001-Alm.png");

    w.RSortClick(1); // Titel
    EXPECT_EQ(Name(w, 0), "000-Alm.png");

    // A row below the last entry clears the preview; an empty list keeps one row.
    w.SListClick(5);
    EXPECT_EQ(w.Preview()->pixmap().width(), 0);
    list.clear();
    w.MAktualisierenClick();
    EXPECT_EQ(w.List()->model()->rowCount(), 1);
}

TEST_P(ExportWindowTest, StartChecksAsksOnceAndWrites) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const int a = Store(Pattern(64, 48, 4), "Turm", "Anna", zeit);
    const int b = Store(Pattern(64, 48, 5), "See", "Anna", zeit);
    std::vector<orv::TImageListe> list = Rows({a, b});
    orv::Tfexport w(orv::Modules().Images->Read(), list);

    auto text = Answer(QMessageBox::Ok);
    w.BStartClick();
    EXPECT_EQ(*text, "Es wurde kein Pfad ausgewählt.");

    // One name for both: asked once; "No" writes nothing and keeps the list.
    w.PfadEdit()->setText(target_.chopped(1));
    w.TemplateEdit()->setText("beide.png");
    text = Answer(QMessageBox::No);
    w.BStartClick();
    EXPECT_TRUE(text->contains("beide.png")) << text->toStdString();
    EXPECT_TRUE(QDir(target_).isEmpty());
    EXPECT_EQ(list.size(), 2u);

    w.TemplateEdit()->setText("[id].png");
    text = Answer(QMessageBox::Ok);
    w.BStartClick();
    EXPECT_EQ(*text, QStringLiteral("2 Bilder wurden nach %1 exportiert.").arg(target_));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(QDir(target_).entryList(QDir::Files).size(), 2);
}

// The ticked "Original unverändert übernehmen" reaches the export: the
// camera's file goes out as it is.
TEST_P(ExportWindowTest, OriginalBoxWritesTheOriginalAsItIs) {
    const QString camera = QStringLiteral(ORV_CORPUS "/camera-jpeg/Canon_40D.jpg");
    std::vector<orv::TImageListe> list = Rows({StoreFile(camera, false)});
    orv::Tfexport w(orv::Modules().Images->Read(), list);
    EXPECT_EQ(w.OriginalBox()->text(), QStringLiteral("Original unverändert übernehmen"));
    EXPECT_FALSE(w.OriginalBox()->isChecked());
    w.OriginalBox()->setChecked(true);
    w.PfadEdit()->setText(target_);
    w.TemplateEdit()->setText("kamera.jpg");
    Answer(QMessageBox::Ok);
    w.BStartClick();
    EXPECT_EQ(orvtest::FileBytes(target_ + "kamera.jpg"), orvtest::FileBytes(camera));
}

// "Abbrechen" while the export runs stops it before the next picture: the
// files written stay, their entries leave the list, the rest stays in it,
// and the window stays open with a summary that says so. Until the run has
// ended nothing else of the window can be used.
TEST_P(ExportWindowTest, AbbrechenStopsTheExportBeforeTheNextPicture) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Store(Pattern(64, 48, i), "Bild", "Anna", zeit));
    std::vector<orv::TImageListe> list = Rows(ids);
    orv::Tfexport w(orv::Modules().Images->Read(), list);
    w.show();
    w.PfadEdit()->setText(target_);
    w.TemplateEdit()->setText("[id].png");
    QPushButton* cancel = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Abbrechen")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    QProgressBar* bar = w.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    bool lockedWhileRunning = true;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (!bar->isVisible() || bar->value() < 2) return;
        lockedWhileRunning = lockedWhileRunning && !w.TemplateEdit()->isEnabled() && !w.List()->isEnabled();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    clicker.start(0);
    auto text = Answer(QMessageBox::Ok);
    w.BStartClick();
    clicker.stop();
    EXPECT_TRUE(lockedWhileRunning);
    EXPECT_EQ(*text, QStringLiteral("2 Bilder wurden nach %1 exportiert.\n\nDer Export wurde abgebrochen; 3 Bilder "
                                    "bleiben in der Exportliste.")
                         .arg(target_));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(QDir(target_).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.TemplateEdit()->isEnabled());

    // Started again, the export writes the rest.
    text = Answer(QMessageBox::Ok);
    w.BStartClick();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(QDir(target_).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

ORV_ARCHIVE_TEST_SUITE(ExportWindowTest);

} // namespace
