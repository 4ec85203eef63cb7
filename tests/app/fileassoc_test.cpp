/*
 * Checks how image types are tied to the program on an XDG desktop: the stored tick choices, the
 * edits to mimeapps.list, the desktop entry and its Exec quoting. Tests that write files build a
 * DesktopHome first and pass its places and program to the functions under test, so everything
 * lands in temporary folders. Results are then read back from disk, from the settings keys or from
 * the log. The last tests also hand the written entry to the desktop's own tools through RunTool,
 * and leave out a check whose tool is not installed.
 */
#include "app/fileassoc.h"
#include "app/settings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// A throwaway settings folder plus throwaway XDG data and config homes.
class DesktopHome {
public:
    // Only names the two folders. A test that puts a file there itself has to create the folder
    // first.
    DesktopHome() {
        places.DataHome = dir.path() + "/data";
        places.ConfigHome = dir.path() + "/config";
    }
    QString File(const QString& name) const { return dir.path() + '/' + name; }
    // orvsystem.ini and orverror.log are found here, so a DesktopHome must exist before Key or
    // ReadFileTypeChoices is called.
    orvtest::TempHome home;
    QTemporaryDir dir;
    DesktopPlaces places;
    // Nothing has to exist at this path: an absolute path is enough for an association. Tests that
    // launch the entry or query the desktop set a path of their own. The icon is a few bytes, not
    // a whole picture, as only the file's existence is checked.
    DesktopProgram program{"/opt/orv/bin/orv-system", QByteArray("\x89PNG icon")};
};

// Finds an extension, written with its dot as in ".jpg", in whichever box holds it. The result
// refers into the table itself and is not a copy.
const FileTypeExtension& Ext(const char* extension) {
    for (const FileTypeBox& b : FileTypeBoxes())
        for (const FileTypeExtension& e : b.Extensions)
            if (QLatin1String(e.Extension) == QLatin1String(extension)) return e;
    // There is no element to refer to here, so a misspelt extension ends the test with an
    // exception that gtest reports.
    throw std::runtime_error("unknown extension");
}

// Opens the ini file anew on each call, so it sees what has reached the disk. The default of -1
// tells a missing key from a stored 0 (ticked) or 1 (unticked).
int Key(const char* key) {
    return TIniFile(SettingsFile("orvsystem.ini")).ReadInteger("FileTypen", key, -1);
}

// An executable that writes each of its arguments on a line of its own into out.
void WriteRecorder(const QString& path, const QString& out) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString quotedOut = out;
    // Within single quotes the shell takes every character literally except the quote itself. So
    // each one closes the string, adds an escaped quote and opens the string again: it's becomes
    // it'\''s.
    quotedOut.replace('\'', "'\\''");
    // The quoted "$@" keeps an argument with spaces in one piece, and printf repeats its format
    // for each argument: "a b" and "c" give two lines, not three.
    orvtest::WriteFileBytes(path, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + quotedOut + "'\n").toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// rc stays -1 when the tool did not start, ran out of time or crashed, so a check for 0 fails in
// those cases too.
struct Tool {
    int rc = -1;
    QString out;
};

// Runs a desktop tool on the test's XDG homes. With shared set, the tool's
// system-wide data and config folders are that folder too, so that what is
// installed on the machine cannot answer in their place.
Tool RunTool(const QString& program, const QStringList& args, const DesktopPlaces& places,
             const QString& shared = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", places.DataHome);
    env.insert("XDG_CONFIG_HOME", places.ConfigHome);
    // Without shared, the tool still sees the machine's own system-wide folders.
    if (!shared.isEmpty()) {
        env.insert("XDG_DATA_DIRS", shared);
        env.insert("XDG_CONFIG_DIRS", shared);
    }
    // Desktop tools choose their method and extra mimeapps files by the running desktop. Without
    // these two variables the answer does not depend on the session the tests run in.
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("DESKTOP_SESSION");
    QProcess p;
    p.setProcessEnvironment(env);
    // Error output lands in out as well, so failure messages show it, and a check for empty output
    // covers warnings.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // An exit code means nothing after a crash, so the exit status is checked before it is used.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
}

} // namespace

// The order matters beyond the dialog: other tests pick boxes by position, 4 for JPG and 6 for
// PNG. Comparing the whole list catches a box that was added, dropped or moved.
TEST(FileAssociations, TenBoxesInDialogOrderWithTheirKeys) {
    QStringList keys, captions;
    for (const FileTypeBox& b : FileTypeBoxes()) {
        keys << b.Key;
        captions << b.Caption;
    }
    EXPECT_EQ(keys, (QStringList{"BMP", "ICO", "EMF", "WMF", "JPG", "TIF", "PNG", "EPS", "PSD", "PSP", "HEIF", "AVIF", "WEBP", "RAW"}));
    EXPECT_EQ(captions[4], "*.jpg; *.jpeg");
    EXPECT_EQ(captions[8], "*.psd; *.pdd");
}

// With no ini file, every box counts as ticked. The ticks are only a proposal: reading them must
// create neither mimeapps.list nor the desktop entry.
TEST(FileAssociations, FreshInstallationIsAllTickedAndAssociatesNothing) {
    DesktopHome h;
    const std::vector<bool> ticked = ReadFileTypeChoices();
    EXPECT_EQ(ticked, std::vector<bool>(FileTypeBoxes().size(), true));
    EXPECT_FALSE(QFile::exists(h.places.MimeAppsFile()));
    EXPECT_FALSE(QFile::exists(h.places.DesktopEntryFile()));
    for (const FileTypeBox& b : FileTypeBoxes())
        for (const FileTypeExtension& e : b.Extensions) EXPECT_FALSE(IsFileTypeRegistered(h.places, e));
}

// The keys store the unticked state. JPG=1 and PNG=7 therefore clear boxes 4 and 6, while bmp=0
// and all the missing keys leave their boxes ticked.
TEST(FileAssociations, AnyNonZeroKeyUnticksItsBox) {
    DesktopHome h;
    orvtest::WriteFileBytes(h.home.File("orvsystem.ini"), "[FileTypen]\r\nJPG=1\r\nPNG=7\r\nbmp=0\r\n");
    std::vector<bool> expected(FileTypeBoxes().size(), true);
    expected[4] = expected[6] = false;
    EXPECT_EQ(ReadFileTypeChoices(), expected);
}

// Applies twice in the same home: first with everything ticked, then without JPG. The second run
// thus has a real association to remove, and must leave the others alone.
TEST(FileAssociations, ApplyAssociatesTickedTypesAndUntickingJpgRemovesBothExtensions) {
    DesktopHome h;
    std::vector<bool> ticked(FileTypeBoxes().size(), true);
    EXPECT_TRUE(ApplyFileTypes(h.places, h.program, ticked).isEmpty());
    for (const FileTypeBox& b : FileTypeBoxes())
        for (const FileTypeExtension& e : b.Extensions) EXPECT_TRUE(IsFileTypeRegistered(h.places, e)) << e.Extension;
    EXPECT_EQ(orvtest::ReadFileText(h.places.DesktopEntryFile()), DesktopEntryText(h.program.ProgramPath));
    EXPECT_TRUE(QFile::exists(h.places.IconFile()));
    EXPECT_TRUE(orvtest::ReadFileText(h.places.MimePackageFile()).contains("<comment>PSP-Datei</comment>"));
    for (const FileTypeBox& b : FileTypeBoxes()) EXPECT_EQ(Key(b.Key), 0) << b.Key;

    // One box stands for two extensions of the same type, image/jpeg. Both must go, and with them
    // the type's line in mimeapps.list.
    ticked[4] = false; // "*.jpg; *.jpeg"
    EXPECT_TRUE(ApplyFileTypes(h.places, h.program, ticked).isEmpty());
    EXPECT_FALSE(IsFileTypeRegistered(h.places, Ext(".jpg")));
    EXPECT_FALSE(IsFileTypeRegistered(h.places, Ext(".jpeg")));
    EXPECT_FALSE(orvtest::ReadFileText(h.places.MimeAppsFile()).contains("image/jpeg"));
    EXPECT_TRUE(IsFileTypeRegistered(h.places, Ext(".png")));
    EXPECT_EQ(Key("JPG"), 1);
    EXPECT_EQ(Key("PNG"), 0);
    EXPECT_EQ(ReadFileTypeChoices(), ticked);
}

// Each row gives the whole mimeapps.list before and after adding or removing the association of
// .png. Only entries under [Default Applications] may change, and there only our own name within
// the image/png line.
TEST(FileAssociations, OnlyOurOwnDefaultsChange) {
    struct Case {
        const char* name;
        bool associate;
        // Bytes rather than QString: some rows hold Latin-1 characters such as \xFC, which would
        // not survive decoding as UTF-8.
        QByteArray before, after;
    };
    // For example, associating turns "gimp.desktop;orv-system.desktop" into
    // "orv-system.desktop;gimp.desktop;": our entry moves to the front instead of appearing twice,
    // and the list gets its closing semicolon.
    const Case cases[] = {
        {"another program's default survives removal", false,
         "[Default Applications]\nimage/png=gimp.desktop;\n",
         "[Default Applications]\nimage/png=gimp.desktop;\n"},
        {"removal takes only our entry out of a shared line", false,
         "[Default Applications]\nimage/png=orv-system.desktop;gimp.desktop;\n",
         "[Default Applications]\nimage/png=gimp.desktop;\n"},
        {"removal of our sole entry drops the line, other groups stay", false,
         "[Added Associations]\nimage/png=orv-system.desktop;\n\n[Default Applications]\n"
         "image/png=orv-system.desktop;\ntext/plain=vim.desktop;\n",
         "[Added Associations]\nimage/png=orv-system.desktop;\n\n[Default Applications]\n"
         "text/plain=vim.desktop;\n"},
        {"association puts ours first and keeps the other as fallback", true,
         "[Default Applications]\nimage/png=gimp.desktop;orv-system.desktop\n",
         "[Default Applications]\nimage/png=orv-system.desktop;gimp.desktop;\n"},
        {"association adds the line at the end of its group", true,
         "[Default Applications]\ntext/plain=vim.desktop;\n\n[Removed Associations]\nimage/png=x.desktop;\n",
         "[Default Applications]\ntext/plain=vim.desktop;\nimage/png=orv-system.desktop;\n\n"
         "[Removed Associations]\nimage/png=x.desktop;\n"},
        {"association adds the group when missing", true,
         "[Added Associations]\nimage/png=x.desktop;\n",
         "[Added Associations]\nimage/png=x.desktop;\n\n[Default Applications]\nimage/png=orv-system.desktop;\n"},
        // Every byte the edit need not touch stays: other encodings, CR LF,
        // a last line without its line end; added lines end as the file's do.
        {"other bytes stay when a line changes", true,
         "# Vorgabe f\xFCr Bilder\r\n[Default Applications]\r\nimage/png=gimp.desktop;\r\n"
         "text/plain=caf\xE9.desktop;\r\n",
         "# Vorgabe f\xFCr Bilder\r\n[Default Applications]\r\nimage/png=orv-system.desktop;gimp.desktop;\r\n"
         "text/plain=caf\xE9.desktop;\r\n"},
        {"other bytes stay when a line is added", true,
         "[Default Applications]\r\ntext/plain=caf\xE9.desktop;",
         "[Default Applications]\r\ntext/plain=caf\xE9.desktop;\r\nimage/png=orv-system.desktop;\r\n"},
        {"other bytes stay when a line is dropped", false,
         "[Default Applications]\r\nimage/png=orv-system.desktop;\r\nx/y=\xE9.desktop;",
         "[Default Applications]\r\nx/y=\xE9.desktop;"},
        {"a group added after a last line without its end", true,
         "[Added Associations]\r\nimage/png=x.desktop;",
         "[Added Associations]\r\nimage/png=x.desktop;\r\n\r\n[Default Applications]\r\n"
         "image/png=orv-system.desktop;\r\n"},
    };
    for (const Case& c : cases) {
        // A new home for each row, so no row starts from files that an earlier one left.
        DesktopHome h;
        QDir().mkpath(h.places.ConfigHome);
        orvtest::WriteFileBytes(h.places.MimeAppsFile(), c.before);
        const bool ok = c.associate ? RegisterFileType(h.places, h.program, Ext(".png"))
                                    : UnregisterFileType(h.places, Ext(".png"));
        EXPECT_TRUE(ok) << c.name;
        // Opened without QIODevice::Text, so that a changed line end shows up in the comparison.
        QFile written(h.places.MimeAppsFile());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(written.readAll(), c.after) << c.name;
    }
}

// A list that cannot be written must not lose the user's choice: the failed extensions are
// returned and logged, yet the keys are stored.
TEST(FileAssociations, FailuresAreReportedLoggedAndTheKeysStillWritten) {
    DesktopHome h;
    // mimeapps.list is a folder: it can neither be read nor replaced.
    QDir().mkpath(h.places.MimeAppsFile());
    std::vector<bool> ticked(FileTypeBoxes().size(), true);
    // One unticked box among ticked ones makes both removing and adding run into the failure.
    ticked[4] = false;
    const QStringList failed = ApplyFileTypes(h.places, h.program, ticked);
    // Failures are named by extension, not by box, so the JPG box contributes two entries.
    EXPECT_TRUE(failed.contains("*.jpg") && failed.contains("*.jpeg") && failed.contains("*.png")) << failed.join(' ').toStdString();
    const QString log = orvtest::ReadFileText(h.home.File("orverror.log"));
    EXPECT_TRUE(log.contains(" : 2 - 4000 - ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" : 2 - 4002 - ")) << log.toStdString();
    // Key would give -1 had the keys been skipped, so 1 and 0 both prove that they were written.
    EXPECT_EQ(Key("JPG"), 1);
    EXPECT_EQ(Key("BMP"), 0);
}

// Makes the first database update fail, clears the obstacle and associates again. The second call
// has to run the update once more, not take the type as already installed.
TEST(FileAssociations, AFailedMimeDatabaseUpdateIsRetriedByTheNextAssociation) {
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "update-mime-database not installed (shared-mime-info)";
    DesktopHome h;
    const QString blocker = h.places.DataHome + "/mime/globs2/x"; // the database cannot replace globs2
    QDir().mkpath(blocker);
    EXPECT_FALSE(RegisterFileType(h.places, h.program, Ext(".psp")));
    // No package file may remain after the failed update. Left in place, it would describe a type
    // that the database does not know.
    EXPECT_FALSE(QFile::exists(h.places.MimePackageFile()));
    EXPECT_TRUE(orvtest::ReadFileText(h.home.File("orverror.log")).contains("update-mime-database"));
    QDir(h.places.DataHome + "/mime/globs2").removeRecursively();
    EXPECT_TRUE(RegisterFileType(h.places, h.program, Ext(".psp")));
    // globs2 is written by update-mime-database, so this line shows that the update really ran the
    // second time.
    EXPECT_TRUE(orvtest::ReadFileText(h.places.DataHome + "/mime/globs2").contains("image/x-psp:*.psp"));
}

// Changes variables of the whole test process, so the old values are put back at the end. The
// checks are EXPECT and not ASSERT, which would return before that.
TEST(FileAssociations, XdgHomesComeFromTheEnvironment) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/d");
    // The XDG rules only accept absolute paths, so this value counts as unset and ~/.config is
    // used.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    const DesktopPlaces p = DesktopPlaces::FromEnvironment();
    EXPECT_EQ(p.DataHome, "/tmp/d");
    EXPECT_EQ(p.ConfigHome, QDir::homePath() + "/.config");
    EXPECT_EQ(p.MimeAppsFile(), QDir::homePath() + "/.config/mimeapps.list");
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    // qgetenv gives an empty value for an unset variable. Removing it is right for one that was
    // set but empty too, as XDG treats both alike.
    if (oldData.isEmpty()) qunsetenv("XDG_DATA_HOME");
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
}

// Two layers of escaping meet here. Inside quotes, Exec needs a backslash before a double quote,
// backtick, dollar sign or backslash; the entry file then needs every backslash doubled. So a
// dollar sign gets two backslashes in front, and one backslash becomes four. A space or apostrophe
// only calls for the quotes. A percent sign starts a field code and is doubled, without quotes.
TEST(DesktopEntry, ExecArgumentQuoting) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/orv-system", "/usr/bin/orv-system"},
        {"/opt/my apps/orv-system", "\"/opt/my apps/orv-system\""},
        {"/opt/a\"b$c`d/orv", "\"/opt/a\\\\\"b\\\\$c\\\\`d/orv\""},
        {"/opt/back\\slash/orv", "\"/opt/back\\\\\\\\slash/orv\""},
        {"/opt/100%/orv", "/opt/100%%/orv"},
        {"/opt/it's/orv", "\"/opt/it's/orv\""},
    };
    for (const auto& [path, quoted] : cases) EXPECT_EQ(QuoteExecArgument(path), quoted) << path.toStdString();
}

// The desktop starts an entry from any folder: a program path that is empty or
// relative would start nothing, or something else. orvctl refuses it, and so
// does the association (which writes no entry then).
TEST(DesktopEntry, OnlyAnAbsoluteProgramPath) {
    const std::pair<QString, bool> cases[] = {
        {"", false}, {"orv-system", false}, {"bin/orv-system", false}, {"./orv-system", false},
        {"/opt/orv/bin/orv-system", true}};
    for (const auto& [path, accepted] : cases) {
        DesktopHome h;
        // A refusal means exit code 2, a message on the error output and nothing on the standard
        // output, so no half-made entry can be piped into a file.
        const orvtest::CtlRun r = orvtest::RunOrvctl({"desktop-entry", path}, h.home.Path());
        EXPECT_EQ(r.rc, accepted ? 0 : 2) << path.toStdString();
        EXPECT_EQ(r.out, accepted ? DesktopEntryText(path) : QString()) << path.toStdString();
        EXPECT_EQ(r.err.contains("Programmpfad"), !accepted) << r.err.toStdString();
        // The same path now goes through the association, which must accept and refuse exactly
        // what orvctl does.
        h.program.ProgramPath = path;
        EXPECT_EQ(RegisterFileType(h.places, h.program, Ext(".jpg")), accepted) << path.toStdString();
        EXPECT_EQ(QFile::exists(h.places.DesktopEntryFile()), accepted) << path.toStdString();
    }
}

// The entry is read by the desktop's own tools: it validates, and launching it
// with a file hands exactly that file to the program, whatever the folder is called.
TEST(DesktopEntry, ValidatesAndStartsTheProgramWithTheFileFromAnAwkwardFolder) {
    DesktopHome h;
    // No '%' here: GLib looks the program up before it undoes the "%%".
    const QString program = h.File("my apps/it's $HOME \"q\" (1)/orv-system");
    const QString recorded = h.File("args.txt");
    WriteRecorder(program, recorded);
    h.program.ProgramPath = program;
    ASSERT_TRUE(RegisterFileType(h.places, h.program, Ext(".jpg")));

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty()) {
        std::printf("desktop-file-validate not installed (desktop-file-utils): validation skipped\n");
    } else {
        const Tool v = RunTool(validate, {h.places.DesktopEntryFile()}, h.places);
        EXPECT_EQ(v.rc, 0) << v.out.toStdString();
        // The validator can print warnings and still exit with 0, so its output has to be empty as
        // well.
        EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.toStdString();
    }

    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty()) GTEST_SKIP() << "gio not installed (libglib2.0-bin): launch not checked";
    // The space would split the name into two arguments and a shell would expand $1, if either
    // were handled carelessly on the way.
    const QString picture = h.File("Urlaub 2024/Bild $1.jpg");
    QDir().mkpath(QFileInfo(picture).absolutePath());
    orvtest::WriteFileBytes(picture, "x");
    const Tool launch = RunTool(gio, {"launch", h.places.DesktopEntryFile(), picture}, h.places);
    ASSERT_EQ(launch.rc, 0) << launch.out.toStdString();
    // gio does not wait for the program it launches, so the record may appear later. Looks 100
    // times, 50 ms apart, which is about five seconds at most.
    for (int i = 0; i < 100 && !QFile::exists(recorded); ++i) QThread::msleep(50);
    // Exactly one line means exactly one argument, with the path unchanged.
    EXPECT_EQ(orvtest::ReadFileText(recorded), picture + "\n");
}

// Asks xdg-mime itself which program opens a type: ours for the ticked JPEG, still the other one
// for the unticked PNG.
TEST(DesktopEntry, XdgMimeNamesOurEntryAfterAssociating) {
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (xdgMime.isEmpty()) GTEST_SKIP() << "xdg-mime not installed (xdg-utils)";
    DesktopHome h;
    h.program.ProgramPath = h.File("bin/orv-system");
    // Puts a real executable at the path, since desktop tools may pass over an entry whose program
    // is missing. The queries do not start it.
    WriteRecorder(h.program.ProgramPath, h.File("unused.txt"));
    QDir().mkpath(h.places.ConfigHome);
    orvtest::WriteFileBytes(h.places.MimeAppsFile(), "[Default Applications]\nimage/png=gimp.desktop;\n");
    // The other program's entry is installed: where it is not, xdg-mime falls
    // back to any entry that lists the type, which would be ours.
    QDir().mkpath(h.places.DataHome + "/applications");
    orvtest::WriteFileBytes(h.places.DataHome + "/applications/gimp.desktop",
                            "[Desktop Entry]\nType=Application\nName=Gimp\nExec=gimp %f\nMimeType=image/png;\n");
    // An empty folder in place of the system-wide ones.
    const QString shared = h.File("shared");
    QDir().mkpath(shared);
    std::vector<bool> ticked(FileTypeBoxes().size(), true);
    ticked[6] = false; // "*.png"
    ASSERT_TRUE(ApplyFileTypes(h.places, h.program, ticked).isEmpty());
    const Tool jpeg = RunTool(xdgMime, {"query", "default", "image/jpeg"}, h.places, shared);
    EXPECT_EQ(jpeg.out.trimmed(), "orv-system.desktop");
    const Tool png = RunTool(xdgMime, {"query", "default", "image/png"}, h.places, shared);
    EXPECT_EQ(png.out.trimmed(), "gimp.desktop");
    EXPECT_TRUE(orvtest::ReadFileText(h.places.MimeAppsFile()).contains("image/png=gimp.desktop;"));
}
