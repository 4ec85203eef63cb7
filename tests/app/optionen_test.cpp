/*
 * Checks the options dialog and the about box by clicking their widgets directly, without running
 * them modally. A DialogHome has to be set up before a Tfoptionen is built, because the dialog is
 * given no folders and finds them through the settings and the environment. What a click did is
 * then read from the widgets, the settings keys and the association files.
 */
#include "app/fileassoc.h"
#include "app/settings.h"
#include "app/ui/fabout.h"
#include "app/ui/foptionen.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// Sets a variable for the lifetime of the object.
class EnvVar {
public:
    // The members are initialised before the body runs, so the old state is saved before it is
    // overwritten. The name is kept as a pointer only and must outlive the object, as a literal
    // does.
    EnvVar(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvVar() {
        // had_ tells a variable that was set but empty from one that was not set; old_ is empty
        // for both.
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Settings folder and XDG homes of their own for one dialog.
struct DialogHome {
    orvtest::TempHome home;
    QTemporaryDir dir;
    EnvVar data{"XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit()};
    EnvVar config{"XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit()};
    // The order of the members matters: dir supplies the paths for both variables, and places
    // reads those variables, so it has to come last.
    DesktopPlaces places = DesktopPlaces::FromEnvironment();
};

// Gives nullptr for an unknown name, and the callers use the result unchecked, so the name must
// match an object name in the dialog.
QCheckBox* Box(Tfoptionen& d, const char* name) { return d.findChild<QCheckBox*>(name); }

// Picks by position: Ext(4, 0) and Ext(4, 1) are the two extensions of the JPG box, Ext(6, 0) is
// the one for PNG.
const FileTypeExtension& Ext(int box, int ext) { return FileTypeBoxes()[box].Extensions[ext]; }

int Key(const char* key) {
    return TIniFile(SettingsFile("orvsystem.ini")).ReadInteger("FileTypen", key, -1);
}

} // namespace

TEST(Tfoptionen, FreshInstallationShowsEveryBoxTickedAndWritesNothingBeforeApplying) {
    DialogHome h;
    Tfoptionen d;
    EXPECT_EQ(d.windowTitle(), "Optionen");
    EXPECT_EQ(d.PageControl->tabText(0), "Dateitypen");
    ASSERT_EQ(d.Boxes.size(), 14u);
    QStringList captions;
    for (QCheckBox* b : d.Boxes) {
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
        captions << b->text();
    }
    EXPECT_EQ(captions.join(" | "), "*.bmp | *.ico | *.emf | *.wmf | *.jpg; *.jpeg | *.tif; *.tiff | *.png | *.eps | "
                                    "*.psd; *.pdd | *.psp | *.heic; *.heif | *.avif | *.webp | "
                                    "Kamera-RAW (*.dng; *.cr2; *.nef ...)");
    // Ticked boxes alone are not a change, so there is nothing to apply yet.
    EXPECT_FALSE(d.BUebernehmen->isEnabled());
    EXPECT_EQ(d.BOk->text(), "Ok");
    EXPECT_FALSE(QFile::exists(h.places.MimeAppsFile()));
    EXPECT_FALSE(QFile::exists(SettingsFile("orvsystem.ini")));
}

TEST(Tfoptionen, UntickingJpgAndApplyingRemovesBothAndRemembersIt) {
    DialogHome h;
    {
        Tfoptionen d;
        d.BUebernehmen->click();               // disabled: nothing happens
        EXPECT_FALSE(QFile::exists(h.places.MimeAppsFile()));
        // Two clicks bring the box back to ticked, yet the button stays enabled: it reacts to the
        // clicks, not to a difference from the stored choice. That is how the full default
        // selection can be applied.
        Box(d, "CBmp")->click();
        Box(d, "CBmp")->click();               // any change enables "Übernehmen"
        ASSERT_TRUE(d.BUebernehmen->isEnabled());
        d.BUebernehmen->click();
        EXPECT_FALSE(d.BUebernehmen->isEnabled());
        EXPECT_TRUE(IsFileTypeRegistered(h.places, Ext(4, 0)));
        EXPECT_TRUE(IsFileTypeRegistered(h.places, Ext(4, 1)));

        Box(d, "CJpg")->click();
        d.BUebernehmen->click();
        EXPECT_FALSE(IsFileTypeRegistered(h.places, Ext(4, 0)));
        EXPECT_FALSE(IsFileTypeRegistered(h.places, Ext(4, 1)));
        EXPECT_TRUE(IsFileTypeRegistered(h.places, Ext(6, 0)));
        EXPECT_EQ(Key("JPG"), 1);
        EXPECT_EQ(Key("PNG"), 0);
    }
    // The first dialog is gone by now, so this one can only know the choice from the settings.
    Tfoptionen again;
    EXPECT_FALSE(Box(again, "CJpg")->isChecked());
    EXPECT_TRUE(Box(again, "CPng")->isChecked());
}

// Ok merely closes the dialog. Key gives -1 because the unticked box never reached the ini file.
TEST(Tfoptionen, OkDropsUnappliedChanges) {
    DialogHome h;
    Tfoptionen d;
    Box(d, "CPng")->click();
    d.BOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(QFile::exists(h.places.MimeAppsFile()));
    EXPECT_EQ(Key("PNG"), -1);
}

TEST(Tfoptionen, FailuresAreShownAndApplyingCanBeRetried) {
    DialogHome h;
    QDir().mkpath(h.places.MimeAppsFile()); // a folder where mimeapps.list belongs
    Tfoptionen d;
    QStringList shown;
    // Collects the messages instead of showing them, so no window waits for an answer.
    d.ShowFailure = [&](const QString& text) { shown << text; };
    Box(d, "CJpg")->click();
    d.BUebernehmen->click();
    // One attempt gives one message, however many types failed. ASSERT, because shown[0] is read
    // next.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("*.jpg, *.jpeg")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("orverror.log")) << shown[0].toStdString();
    // Unlike after a success, the button stays enabled, so the user can try again without touching
    // a box.
    EXPECT_TRUE(d.BUebernehmen->isEnabled());
    EXPECT_EQ(Key("JPG"), 1) << "the choice is still remembered";
    EXPECT_TRUE(orvtest::ReadFileText(h.home.File("orverror.log")).contains(" : 2 - 4002 - "));
}

TEST(Tfabout, ShowsNameVersionIconAndClosesWithOk) {
    Tfabout d;
    EXPECT_EQ(d.findChild<QLabel*>("LName")->text(), "ORV-System");
    EXPECT_EQ(d.findChild<QLabel*>("LVersion")->text(), "Version " ORV_VERSION);
    EXPECT_FALSE(d.findChild<QLabel*>("IProgramm")->pixmap().isNull());
    EXPECT_FALSE(ProgramIconPng().isEmpty());
    // Shown first, so that the last check proves the click closed a visible window.
    d.show();
    d.BOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
}
