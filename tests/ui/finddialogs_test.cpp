// The main window's finding and inspecting dialogs - extended search, word
// list, texture values - and deleting a picture the archive refuses to give
// up, against a real embedded archive.
#include "app/globals.h"
#include "db/dataimages.h"
#include "db/datahaupt.h"
#include "db/datasuche.h"
#include "db/dataswort.h"
#include "db/firebird/fbdatabase.h"
#include "db/usuche.h"
#include "ui/extsearch.h"
#include "ui/merkmale.h"
#include "ui/woerterbuch.h"
#include "windowtestsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace orv;
using orvtest::ModalDriver;

namespace {

// Adds sorted titles, a lookup by title and direct SQL to the window fixture, whose small archive
// holds the Hund, Katze and Rom pictures used below.
class FindDialogsTest : public orvtest::SmallArchiveWindowTest {
protected:
    QStringList SortedTitles() const {
        QStringList t = Titles();
        t.sort();
        return t;
    }
    // Takes the first hit among the pictures of all authors, or -1 without one, so the title
    // should fit a single picture: "hund" alone would find two.
    static int IdOf(const QString& titel) {
        std::vector<TImageListe> l;
        EinfacheSuche(*Modules().Suche, titel, kAlleAutoren, l);
        return l.empty() ? -1 : l.front().ID;
    }
    // Runs the statement in a transaction of its own and commits it, since Firebird carries out
    // changes to tables and triggers at the commit and other transactions cannot see them earlier.
    static void Execute(const char* sql) {
        fb::Transaction tr(Modules().Haupt->Connection());
        tr.Start();
        fb::Query(tr, sql).Execute();
        tr.Commit();
    }
};

} // namespace

TEST_F(FindDialogsTest, ExtendedSearchChecksItsFieldsAndSearchesWithinThePresets) {
    const int hund = IdOf(QStringLiteral("Hund00"));
    // Hund00 alone gets this keyword, so the keyword search further down has exactly one right
    // answer.
    ASSERT_GT(Modules().Images->Keywords().AddSchluesselToImage(Modules().SWort->AddSchluessel(QStringLiteral("Pudel"), -1), hund), 0);

    Tfrmesearch dialog(Modules().Images->Lists(), *Modules().Suche, window_.get());
    QList<int> messages;
    // Collects the message codes, so the test can check them without a message box.
    dialog.ShowMessage = [&](int code) { messages << code; };
    dialog.show();
    EXPECT_EQ(dialog.Autor()->currentText(), QStringLiteral("alle Autoren"));
    EXPECT_EQ(dialog.QualiMin()->currentText(), QStringLiteral("undefiniert"));
    EXPECT_EQ(dialog.QualiMax()->currentText(), QStringLiteral("mangelhaft"));
    EXPECT_EQ(dialog.Kamera()->currentIndex(), -1);
    EXPECT_EQ(dialog.Hersteller()->currentIndex(), -1);
    EXPECT_EQ(dialog.MinSize()->suffix(), QStringLiteral(" Megapixel"));
    // 160 x 120 pictures: the preset range holds them though 0.0192 is shown rounded.
    EXPECT_LE(dialog.MinSize()->value() * 1e6, 160 * 120);
    // 160 x 120 are 19200 pixels or 0.0192 megapixels. A lower bound rounded up or an upper bound
    // rounded down would shut these pictures out of a search with the presets.
    EXPECT_GE(dialog.MaxSize()->value() * 1e6, 160 * 120);
    EXPECT_LE(dialog.TimeStart()->date(), dialog.TimeEnd()->date());

    // A title made of blanks counts as no title. The search is refused with message 160 and the
    // dialog stays open for correction.
    for (const QString& blank : {QString(), QStringLiteral("  ")}) {
        messages.clear();
        dialog.Titel()->setText(blank);
        dialog.OkClick(); // neither title nor keywords
        EXPECT_EQ(messages, QList<int>{160});
        EXPECT_TRUE(dialog.isVisible());
    }

    // The title still holds the two blanks of the last round, which must not narrow the search.
    // The lower-case word has to find the stored "Pudel".
    dialog.Schlagworte()->setText(QStringLiteral("pudel"));
    dialog.OkClick();
    ASSERT_EQ(dialog.Result().size(), 1u);
    EXPECT_EQ(dialog.Result()[0].ID, hund);
    EXPECT_FALSE(dialog.isVisible());

    // Shown again, the fields start afresh; Katze is Anna's, so Ben finds nothing.
    dialog.show();
    EXPECT_TRUE(dialog.Schlagworte()->text().isEmpty());
    dialog.Titel()->setText(QStringLiteral("Katze"));
    dialog.Autor()->setCurrentText(QStringLiteral("Ben"));
    dialog.OkClick();
    // The earlier search left one hit, so an empty result also shows that the old one was
    // replaced.
    EXPECT_TRUE(dialog.Result().empty());
}

TEST_F(FindDialogsTest, ExtendedSearchFromTheMenuListsItsResult) {
    // The driver has to exist before the menu entry is triggered, because trigger() returns only
    // after the modal dialog has closed.
    ModalDriver driver([](QWidget* w) {
        if (auto* d = qobject_cast<Tfrmesearch*>(w)) {
            d->Titel()->setText(QStringLiteral("hund"));
            d->OkButton()->click();
        }
    });
    ASSERT_TRUE(window_->Menu("MErweitereSuche")->isEnabled());
    window_->Menu("MErweitereSuche")->trigger();
    EXPECT_EQ(SortedTitles(), (QStringList{"Hund00.jpg", "Hund01.jpg"}));
    // File mode has no archive search.
    window_->EnterFileMode();
    EXPECT_FALSE(window_->Menu("MErweitereSuche")->isEnabled());
}

TEST_F(FindDialogsTest, WordListShowsTheStoredWordsContainingTheFilter) {
    for (const char* w : {"Hund", "Hundehütte", "Katze"}) ASSERT_GT(Modules().SWort->AddWort(QString::fromUtf8(w)), 0);
    Tfwoerterbuch dialog(Modules().Images->Keywords(), window_.get());
    dialog.show();
    // Reads the list widget afresh on each call, as every change of the filter refills it.
    const auto shown = [&] {
        QStringList l;
        for (int i = 0; i < dialog.Words()->count(); ++i) l << dialog.Words()->item(i)->text();
        return l;
    };
    EXPECT_EQ(shown(), (QStringList{"Hund", "Hundehütte", "Katze"}));
    dialog.Filter()->setText(QStringLiteral("HUND"));
    EXPECT_EQ(shown(), (QStringList{"Hund", "Hundehütte"}));
    // As a pattern in SQL LIKE this sign would match all three words.
    dialog.Filter()->setText(QStringLiteral("%"));
    EXPECT_TRUE(shown().isEmpty()); // taken literally
}

TEST_F(FindDialogsTest, TextureValuesAreShownOrLeftEmptyWithAMessage) {
    const int id = ShowPicture(QStringLiteral("Reisen"), QStringLiteral("Rom00.jpg"));
    TTextureVector stored{};
    ASSERT_EQ(Modules().Images->Read().ReadTextureVector(id, stored), 0);
    // The vector starts out as zeros, so a value other than 0 proves that a stored one was really
    // read.
    ASSERT_NE(stored[0], 0);
    // "Bildmerkmale" shows the current picture's values, for reading only.
    bool seen = false;
    {
        ModalDriver driver([&](QWidget* w) {
            auto* d = qobject_cast<Tfmerkmale*>(w);
            if (!d) return;
            seen = true;
            // Fields count from 1 and the vector from 0: field 5 shows stored[4].
            for (int k = 1; k <= 32; ++k) EXPECT_EQ(d->Field(k)->text(), QString::number(stored[static_cast<std::size_t>(k - 1)])) << k;
            d->Field(5)->setFocus();
            // Lets pending events run, so that the focus has moved on from the read-only field
            // before it is checked.
            QApplication::processEvents();
            EXPECT_TRUE(d->CloseButton()->hasFocus());
            d->CloseButton()->click();
        });
        window_->Menu("MBildMerkmale")->trigger();
        EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('|').toStdString();
    }
    // The checks inside the callback prove nothing if the dialog never opened, so the flag is
    // checked as well.
    EXPECT_TRUE(seen);

    // Values that cannot be read leave the fields empty, and the user is told.
    Execute("ALTER TABLE TEXTUR DROP TEX32");
    Tfmerkmale dialog(Modules().Images->Read(), id, window_.get());
    QStringList warned;
    // Has to be set before show(), because the message comes while the dialog is being shown.
    dialog.Warn = [&](const QString& w) { warned << w; };
    dialog.show();
    EXPECT_EQ(warned, QStringList{QStringLiteral("Die Texturmerkmale des Bildes konnten nicht gelesen werden.")});
    // One missing column makes the whole read fail, so the 31 values that still exist are not
    // shown either.
    for (int k = 1; k <= 32; ++k) EXPECT_TRUE(dialog.Field(k)->text().isEmpty()) << k;
}

TEST_F(FindDialogsTest, DeletingAPictureRemovesItsRowOnlyWhenItIsGone) {
    const int id = ShowPicture(QStringLiteral("Tiere"), QStringLiteral("Hund00.jpg"));
    // Puts the picture on the export list as well, to see that it leaves the list together with
    // its row and not before.
    Globals().Exportliste->push_back(window_->PictureList()[static_cast<std::size_t>(window_->ShownIndex())]);
    // The trigger refers to this exception, so it must be created and committed first. Together
    // they make the database refuse to delete a row of BILDER.
    Execute("CREATE EXCEPTION E_TEST 'bleibt'");
    Execute("CREATE TRIGGER T_TEST FOR BILDER BEFORE DELETE AS BEGIN EXCEPTION E_TEST; END");
    {
        ModalDriver driver;
        window_->Menu("BDeleteDB")->trigger();
        EXPECT_EQ(driver.messages, (QStringList{"Soll das Bild wirklich gelöscht werden?", "Das Bild konnte nicht gelöscht werden."}));
    }
    EXPECT_EQ(SortedTitles(), (QStringList{"Hund00.jpg", "Hund01.jpg", "Katze00.jpg"}));
    // After the refusal the list, the shown picture, the export list and the count must be as
    // before. The count of 4 covers the whole archive, while the list above shows the three
    // pictures of one folder.
    EXPECT_EQ(window_->CurrentArchivePicture(), id);
    EXPECT_EQ(Globals().Exportliste->size(), 1u);
    EXPECT_EQ(window_->StatusText(4), QStringLiteral("4 Bilder in der DB"));

    Execute("DROP TRIGGER T_TEST");
    {
        ModalDriver driver;
        window_->Menu("BDeleteDB")->trigger();
        // With the trigger gone, the question is the sole message, and the picture leaves both
        // lists.
        EXPECT_EQ(driver.messages, QStringList{"Soll das Bild wirklich gelöscht werden?"});
    }
    EXPECT_EQ(SortedTitles(), (QStringList{"Hund01.jpg", "Katze00.jpg"}));
    EXPECT_TRUE(Globals().Exportliste->empty());
}
