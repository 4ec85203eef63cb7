// The looks every window shares: the buttons' icons of the one set, and the
// skin on every dialog.
#include "app/ui/buttonicons.h"
#include "app/ui/fabout.h"
#include "app/ui/skin.h"
#include "import/batchimport.h"
#include "ui/autosw.h"
#include "ui/extsearch.h"
#include "ui/importdialogs.h"
#include "ui/inputquery.h"
#include "ui/merkmale.h"
#include "ui/woerterbuch.h"
#include "viewer/ui/frmvollbild.h"
#include "windowtestsupport.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QTabBar>
#include <QToolButton>

using namespace orv;

namespace {

QImage Rendered(const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32); }

// The pictures of the button icon set and of the program's own icon.
QList<QImage> IconSet() {
    QList<QImage> set{Rendered(ProgramIcon())};
    for (const QString& file : QDir(QStringLiteral(":/orv/buttons"), QStringLiteral("*.png")).entryList())
        if (!file.contains(QLatin1Char('@'))) set << Rendered(ButtonIcon(file.chopped(4).toLatin1().constData()));
    return set;
}

// Every tool button of the window (those of its tool bars too), without the
// scroll buttons Qt itself puts into tab bars and tool bars.
QList<QToolButton*> Buttons(const QWidget* window) {
    QList<QToolButton*> out;
    for (QToolButton* b : window->findChildren<QToolButton*>())
        if (!qobject_cast<QTabBar*>(b->parentWidget()) && !b->objectName().startsWith(QLatin1String("qt_"))) out << b;
    return out;
}

// Each button shows an icon of the set (the same picture as one of its
// icons), and no text in its place.
void ExpectIconsOfTheSet(const QWidget* window, int atLeast) {
    const QList<QImage> set = IconSet();
    ASSERT_GT(set.size(), 30);
    const QList<QToolButton*> buttons = Buttons(window);
    EXPECT_GE(buttons.size(), atLeast) << window->objectName().toStdString();
    for (const QToolButton* b : buttons) {
        // A tool bar's button is named by its action.
        const QString name = b->defaultAction() ? b->defaultAction()->objectName() : b->objectName();
        ASSERT_FALSE(name.isEmpty()) << "a button of " << window->objectName().toStdString() << " in "
                                     << b->parentWidget()->metaObject()->className() << " without a name";
        ASSERT_FALSE(b->icon().isNull()) << name.toStdString() << " has no icon";
        EXPECT_TRUE(set.contains(Rendered(b->icon()))) << name.toStdString() << " shows an icon outside the set";
        EXPECT_NE(b->toolButtonStyle(), Qt::ToolButtonTextOnly) << name.toStdString() << " shows its text, not its icon";
    }
}

class LooksTest : public orvtest::SmallArchiveWindowTest {};

} // namespace

TEST_F(LooksTest, EveryButtonOfTheMainWindowAndTheViewerShowsAnIconOfTheSet) {
    // The main window's tool bar (15 buttons), the preview's 12 and the search's close button.
    ExpectIconsOfTheSet(window_.get(), 28);

    TfrmVollbild viewer;
    ExpectIconsOfTheSet(&viewer, 17);
}

// Every dialog the main window opens carries the skin the main window
// stored, like the main window itself.
TEST_F(LooksTest, EveryDialogCarriesTheSharedSkin) {
    ASSERT_NE(SharedSkin(), nullptr);
    const QColor skinned = SharedSkin()->Palette.color(QPalette::Window);
    ASSERT_NE(skinned, QApplication::palette().color(QPalette::Window)) << "the skin must differ from the default look";
    ASSERT_EQ(window_->palette().color(QPalette::Window), skinned);

    std::vector<TreeNode> categories;
    Modules().Tree->BuildRubrikenTree(categories);
    TImportSettings settings;
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<TfSelectPfad>(window_.get()));
    dialogs.push_back(std::make_unique<TfImport>(categories, QStringList{QStringLiteral("Anna")}, window_.get()));
    dialogs.push_back(std::make_unique<TfStatus>(*Modules().Images, settings, window_.get()));
    dialogs.push_back(std::make_unique<Tfaddimage>(*Modules().Images, folder_ + QStringLiteral("/1/Hund00.jpg"),
                                                   categories, QStringList{}, window_.get()));
    dialogs.push_back(std::make_unique<TfInputQuery>(QStringLiteral("Rubrik"), QStringLiteral("Name:"), QString(),
                                                     window_.get()));
    dialogs.push_back(std::make_unique<Tfmerkmale>(Modules().Images->Read(), 1, window_.get()));
    dialogs.push_back(std::make_unique<Tfwoerterbuch>(Modules().Images->Keywords(), window_.get()));
    dialogs.push_back(std::make_unique<Tfrmesearch>(Modules().Images->Lists(), *Modules().Suche, window_.get()));
    dialogs.push_back(std::make_unique<Tfautosw>(Modules().Images->Keywords(), 1, 1, window_.get()));
    for (const auto& d : dialogs) {
        EXPECT_EQ(d->palette().color(QPalette::Window), skinned) << d->metaObject()->className();
        EXPECT_EQ(d->styleSheet(), SharedSkin()->StyleSheet) << d->metaObject()->className();
    }

    // Qt's own dialogs, as its static functions build them, take it when shown.
    std::vector<std::unique_ptr<QDialog>> standard;
    standard.push_back(std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("ORV-System"),
                                                     QStringLiteral("Achtung"), QMessageBox::Ok, window_.get()));
    standard.push_back(std::make_unique<QFileDialog>(window_.get(), QStringLiteral("Bild öffnen")));
    standard.push_back(std::make_unique<QInputDialog>(window_.get()));
    for (const auto& d : standard) {
        d->show();
        EXPECT_EQ(d->palette().color(QPalette::Window), skinned) << d->metaObject()->className();
        d->hide();
    }
}
