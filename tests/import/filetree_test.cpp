// The tree of volumes and folders.
#include "app/errorlog.h"
#include "app/filenames.h"
#include "import/filetree.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Only the given level is read, so one comparison against a list checks names, order and count
// together; deeper levels need a call of their own.
QStringList Texts(const std::vector<orv::TreeNode>& nodes) {
    QStringList t;
    for (const auto& n : nodes) t << n.Text;
    return t;
}

// root/{a/{a1/{a11}, a2}, b, c/{c1}, .hidden/{h1}, file.jpg}
class FileTree : public ::testing::Test {
protected:
    // mkpath also creates missing parents, so "a/a1/a11" alone makes three nested folders. The two
    // files are there to be left out: file.jpg beside the folders, and b/inside.jpg so that b is
    // not empty yet has no subfolder.
    void SetUp() override {
        QDir d(dir_.path());
        for (const char* p : {"a/a1/a11", "a/a2", "b", "c/c1", ".hidden/h1"}) ASSERT_TRUE(d.mkpath(p));
        orvtest::WriteFileBytes(dir_.filePath("file.jpg"), "x");
        orvtest::WriteFileBytes(dir_.filePath("b/inside.jpg"), "x");
    }
    // Builds by hand a node in the state before its first opening: its path and one level of
    // children, which themselves have no children yet. ExpandFileTree starts from exactly this.
    orv::TreeNode Root() const {
        orv::TreeNode root;
        root.Data.Text1 = dir_.path();
        root.Children = orv::SubFolderNodes(dir_.path());
        return root;
    }
    // googletest builds a new fixture for every test, so a test may delete or add folders here
    // without touching the next one.
    QTemporaryDir dir_;
};

TEST_F(FileTree, SubFoldersAreSortedWithoutHiddenOnesAndFiles) {
    const std::vector<orv::TreeNode> nodes = orv::SubFolderNodes(dir_.path());
    EXPECT_EQ(Texts(nodes), QStringList({"a", "b", "c"}));
    EXPECT_EQ(nodes[0].Data.Text1, dir_.path() + "/a");
    // Wert 0 marks a node whose own subfolders have not been looked up; ExpandFileTree turns it to
    // 1.
    EXPECT_EQ(nodes[0].Data.Wert, 0);
    // A folder that does not exist gives an empty list, the same answer as one without subfolders.
    EXPECT_TRUE(orv::SubFolderNodes(dir_.filePath("missing")).empty());
}

TEST_F(FileTree, ExpandGivesChildrenTheirSubFoldersOnce) {
    orv::TreeNode root = Root();
    // Expanding a node fills the children of its children, one level ahead of what is opened. That
    // is how it can be known beforehand which of the visible folders can be opened further.
    ASSERT_TRUE(orv::ExpandFileTree(root));
    ASSERT_EQ(root.Children.size(), 3u);
    const orv::TreeNode& a = root.Children[0];
    const orv::TreeNode& b = root.Children[1];
    EXPECT_EQ(Texts(a.Children), QStringList({"a1", "a2"}));
    EXPECT_EQ(a.Children[0].Data.Text1, dir_.path() + "/a/a1");
    // The newly added level starts at 0 again, while its parent a has moved on to 1.
    EXPECT_EQ(a.Children[0].Data.Wert, 0);
    EXPECT_EQ(a.Data.Wert, 1);
    EXPECT_EQ(a.ImageIndex, 1);
    // b has only a file: expanded, but no expand mark.
    EXPECT_TRUE(b.Children.empty());
    EXPECT_EQ(b.Data.Wert, 1);
    EXPECT_EQ(b.ImageIndex, 0);

    // Opening again adds nothing; opening a goes one level deeper.
    ASSERT_TRUE(orv::ExpandFileTree(root));
    // A second fill would give four entries here; the 1 in Wert tells that a was already done.
    EXPECT_EQ(root.Children[0].Children.size(), 2u);
    // Now a1 and a2 are looked up in turn: a1 gains a11, a2 has nothing below it.
    ASSERT_TRUE(orv::ExpandFileTree(root.Children[0]));
    EXPECT_EQ(Texts(root.Children[0].Children[0].Children), QStringList{"a11"});
    EXPECT_TRUE(root.Children[0].Children[1].Children.empty());
}

TEST_F(FileTree, ExpandOfVanishedFolders) {
    orv::TreeNode root = Root();
    // The node for c was listed by Root() before the folder goes, so the tree holds a stale entry.
    // As c had the subfolder c1, an empty result shows that the disk is read at expansion, and
    // that a vanished folder is no failure.
    ASSERT_TRUE(QDir(dir_.filePath("c")).removeRecursively());
    EXPECT_TRUE(orv::ExpandFileTree(root));
    EXPECT_TRUE(root.Children[2].Children.empty());
}

// Folders whose names are not valid UTF-8 show a readable text and still
// open: their path leads back to the bytes, one level after the other.
TEST_F(FileTree, FoldersNamedInLatin1ExpandLazily) {
    // The paths below are put together as bytes, because the single byte 0xFC for the umlaut is
    // not valid UTF-8.
    const QByteArray root = QFile::encodeName(dir_.path());
    const orvtest::RawNamedFolder muenchenFolder(root + "/b/M\xFCnchen");
    // The literal is split because a hex escape takes in every hex digit that follows it, and e is
    // one. The n after \xFC is none, so that name needs no split.
    orvtest::MakeRawNamedFolder(root + "/b/M\xFCnchen/Stra\xDF" "e");

    orv::TreeNode root_ = Root();
    ASSERT_TRUE(orv::ExpandFileTree(root_));
    orv::TreeNode& b = root_.Children[1];
    ASSERT_EQ(Texts(b.Children), QStringList{QStringLiteral("M\uFFFDnchen")});
    EXPECT_EQ(b.ImageIndex, 1);
    // The shown text has lost the original byte, so it could not be used to open the folder.
    // Data.Text1 must lead back to the exact bytes.
    EXPECT_EQ(orv::FileNameBytes(b.Children[0].Data.Text1), root + "/b/M\xFCnchen");
    // This step works only if the folder is opened through the stored path; one rebuilt from the
    // shown text would name a folder that does not exist.
    ASSERT_TRUE(orv::ExpandFileTree(b));
    const orv::TreeNode& muenchen = b.Children[0];
    ASSERT_EQ(Texts(muenchen.Children), QStringList{QStringLiteral("Stra\uFFFDe")});
    EXPECT_EQ(orv::FileNameBytes(muenchen.Children[0].Data.Text1), root + "/b/M\xFCnchen/Stra\xDF" "e");
    EXPECT_EQ(muenchen.ImageIndex, 1);
}

// The volumes from a mount list: "/" and home always and by their paths,
// also where "/" is no mount of its own (a chroot, a container); each root
// once; kernel and runtime mounts left out.
TEST(FileTreeVolumes, SlashAndHomeAlwaysEachRootOnce) {
    using orv::TDriveType;
    using orv::TVolume;
    // One expected volume: its root path, the text shown for it and its drive type.
    struct Shown {
        const char* root;
        const char* text;
        TDriveType type;
    };
    // The order of shown matters, as results are compared by position.
    struct Case {
        const char* name;
        std::vector<TVolume> mounted;
        const char* home;
        std::vector<Shown> shown;
    };
    // The first four must be filtered out. The stick must stay although it also lies below /run,
    // so leaving out that whole branch would be wrong. It has no label and therefore shows its
    // path, where the card shows KARTE.
    const TVolume proc{"/proc", "", "proc", "proc"}, pts{"/dev/pts", "", "devpts", "devpts"},
        runUser{"/run/user/1000", "", "tmpfs", "tmpfs"}, snap{"/snap/core/1", "", "squashfs", "/dev/loop0"},
        card{"/media/anna/KARTE", "KARTE", "vfat", "none"}, stick{"/run/media/anna/STICK", "", "exfat", "none"},
        nas{"/mnt/nas", "", "nfs4", "nas:/fotos"};
    // "/" comes first and home second, both shown by path even when they carry a label such as
    // "system" or "Daten". Home without a mount of its own takes the type of the one above it:
    // /home on nfs4 makes /home/anna Remote. A trailing slash makes no second root, and a home of
    // "/" or "" adds no entry.
    const Case cases[] = {
        {"no \"/\" among the mounts", {proc, pts, runUser, snap, card, stick}, "/home/anna",
         {{"/", "/", TDriveType::Fixed}, {"/home/anna", "/home/anna", TDriveType::Fixed},
          {"/media/anna/KARTE", "KARTE", TDriveType::Fixed}, {"/run/media/anna/STICK", "/run/media/anna/STICK", TDriveType::Fixed}}},
        {"no mounts at all", {}, "/root/", {{"/", "/", TDriveType::Fixed}, {"/root", "/root", TDriveType::Fixed}}},
        {"\"/\" mounted, with a label, and home on a network file system", {nas, {"/", "system", "ext4", "none"}, {"/home", "", "nfs4", "srv:/home"}},
         "/home/anna",
         {{"/", "/", TDriveType::Fixed}, {"/home/anna", "/home/anna", TDriveType::Remote},
          {"/home", "/home", TDriveType::Remote}, {"/mnt/nas", "/mnt/nas", TDriveType::Remote}}},
        {"duplicates", {{"/", "", "overlay", "overlay"}, {"/", "", "ext4", "none"}, card, {"/media/anna/KARTE/", "", "vfat", "none"},
          {"/home/anna", "Daten", "ext4", "none"}, {"/home/anna/", "", "ext4", "none"}},
         "/home/anna",
         {{"/", "/", TDriveType::Fixed}, {"/home/anna", "/home/anna", TDriveType::Fixed},
          {"/media/anna/KARTE", "KARTE", TDriveType::Fixed}}},
        {"home is \"/\"", {card}, "/", {{"/", "/", TDriveType::Fixed}, {"/media/anna/KARTE", "KARTE", TDriveType::Fixed}}},
        {"no home", {card}, "", {{"/", "/", TDriveType::Fixed}, {"/media/anna/KARTE", "KARTE", TDriveType::Fixed}}},
    };
    for (const Case& c : cases) {
        const std::vector<TVolume> volumes = orv::FileTreeVolumes(c.mounted, QString::fromUtf8(c.home));
        // Must be fatal: the loop below uses the same index for both lists.
        ASSERT_EQ(volumes.size(), c.shown.size()) << c.name;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            EXPECT_EQ(volumes[i].Root, QString::fromUtf8(c.shown[i].root)) << c.name << " #" << i;
            EXPECT_EQ(orv::VolumeText(volumes[i]), QString::fromUtf8(c.shown[i].text)) << c.name << " #" << i;
            EXPECT_EQ(orv::DriveTypeOf(volumes[i]), c.shown[i].type) << c.name << " #" << i;
        }
    }
}

TEST(BuildFileTree, VolumesWithTheirFirstLevelOfFolders) {
    std::vector<orv::TreeNode> tree(2); // replaced, not appended to
    // This reads the mounts of the machine running the test, so the checks below rely only on what
    // holds on any of them.
    ASSERT_TRUE(orv::BuildFileTree(tree));
    ASSERT_FALSE(tree.empty());
    const orv::TreeNode& root = tree[0];
    EXPECT_EQ(root.Text, "/");
    EXPECT_EQ(root.Data.Text1, "/");
    // The user's home folder by its path, right after "/".
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home != "/") {
        ASSERT_GE(tree.size(), 2u);
        EXPECT_EQ(tree[1].Text, home);
        EXPECT_EQ(tree[1].Data.Text1, home + '/');
    }
    // Qt's own listing serves as the yardstick. Without QDir::Hidden it leaves hidden folders out,
    // and it sorts without regard to case.
    QStringList expected = QDir("/").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    EXPECT_EQ(Texts(root.Children), expected);
    for (const orv::TreeNode& volume : tree) {
        EXPECT_TRUE(volume.Data.Text1.endsWith('/')) << qPrintable(volume.Data.Text1);
        // Since the path ends in a slash, this catches /proc itself as well as what lies below it,
        // but not a name such as /process.
        EXPECT_FALSE(volume.Data.Text1.startsWith("/proc/") || volume.Data.Text1.startsWith("/sys/"));
        EXPECT_TRUE(QList<int>({6, 7, 8, 9}).contains(volume.ImageIndex));
        for (const orv::TreeNode& folder : volume.Children) {
            // The volume's final slash is the separator: "/" and "etc" give "/etc". The folder's
            // own path ends without one.
            EXPECT_EQ(folder.Data.Text1, volume.Data.Text1 + folder.Text);
            EXPECT_EQ(folder.Data.Wert, 0);
        }
    }
}

TEST(BuildFileTree, TracesEveryStep) {
    // Must come before StartTrace, since the log is later looked for in this temporary home.
    orvtest::TempHome home;
    orv::StartTrace();
    std::vector<orv::TreeNode> tree;
    const bool ok = orv::BuildFileTree(tree);
    orv::StopTrace();
    // Checked only after StopTrace, so that a failure does not leave tracing switched on for the
    // following tests.
    ASSERT_TRUE(ok);
    const QStringList lines = orvtest::ReadFileText(home.File("orvtrace.log")).split('\n', Qt::SkipEmptyParts);
    QStringList infos;
    for (const QString& line : lines) {
        ASSERT_TRUE(line.contains(" UFileTree.BuildFileTree - Information: ")) << qPrintable(line);
        // Cuts off everything up to the message and then whatever follows the next " - ", such as
        // the parameter, so that only the step's text remains.
        infos << line.section(" - Information: ", 1).section(" - ", 0, 0);
    }
    // Four opening and two closing steps are compared below, and lines[3] is read by index.
    ASSERT_GE(infos.size(), 6);
    EXPECT_EQ(infos.mid(0, 4), QStringList({"Start", "Lösche Einträge des alten Ordnerbaums", "Erzeuge TDriveCombobox",
                                            "Anzahl der gefundenen Laufwerke"}));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("Parameter: \"%1\"").arg(tree.size()))) << qPrintable(lines[3]);
    EXPECT_EQ(infos.mid(infos.size() - 2), QStringList({"TDriveCombobox freigeben", "Ende"}));
    qsizetype nodes = 0;
    // One node for the volume and one per folder in its first level: a volume with five folders
    // counts six.
    for (const auto& v : tree) nodes += 1 + qsizetype(v.Children.size());
    EXPECT_EQ(infos.count("Node hinzufügen"), nodes);
    EXPECT_EQ(infos.count("Laufwerk hinzufügen"), qsizetype(tree.size()));
    EXPECT_EQ(infos.count("Verzeichnisse hinzufügen"), qsizetype(tree.size()));
    const qsizetype type = infos.indexOf("Bestimme Laufwerkstyp");
    ASSERT_GE(type, 0);
    EXPECT_TRUE(QStringList({"2", "3", "4", "5", "6"}).contains(infos[type + 1]));
}

} // namespace
