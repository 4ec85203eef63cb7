/*
 * Builds the folder tree in steps, reading the disk one level ahead of what is open. BuildFileTree
 * turns the chosen volumes into root nodes and gives each its first level of folders;
 * ExpandFileTree, called with a node about to open, reads the level below that node's children.
 * Nothing is kept here between calls: the path in Text1 and the flag in Wert, both stored in the
 * caller's nodes, carry the state from one step to the next.
 */
#include "import/filetree.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "import/filelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <set>

namespace orv {

namespace {

const QString kModul = QStringLiteral("UFileTree.BuildFileTree");

// File systems of the kernel and the runtime, never a place for pictures.
const QStringList kPseudoFileSystems = {
    "proc",    "sysfs",   "devtmpfs", "devpts",    "cgroup",     "cgroup2",   "securityfs", "debugfs",
    "tracefs", "pstore",  "bpf",      "mqueue",    "hugetlbfs",  "autofs",    "configfs",   "fusectl",
    "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs", "squashfs", "selinuxfs", "ramfs",  "tmpfs", "overlay",
    "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"};

// Adding the "/" ends the match at a folder boundary: "/dev" covers "/dev" and "/dev/shm" but not
// "/devel". Prefixes therefore come without a final slash.
bool UnderAny(const QString& path, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes) {
        const QString prefix = QString::fromLatin1(p);
        if (path == prefix || path.startsWith(prefix + QLatin1Char('/'))) return true;
    }
    return false;
}

// Whether the block device behind a volume is marked removable (USB sticks,
// card readers). A partition's flag sits at its parent disk.
bool IsRemovableDevice(const QByteArray& device) {
    if (!device.startsWith("/dev/")) return false;
    // Resolving links turns a name such as /dev/mapper/x into the kernel's own (dm-0), the one
    // /sys/class/block lists. The result is empty when the device node does not exist.
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section('/', -1);
    if (name.isEmpty()) return false;
    // Entries here are links into the device tree. Unresolved, the parent folder would be
    // /sys/class/block instead of the disk: sdb1 must become .../sdb/sdb1 for the next step to
    // reach .../sdb.
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sys.isEmpty()) return false;
    if (QFileInfo::exists(sys + QStringLiteral("/partition"))) sys = QFileInfo(sys).path();
    QFile flag(sys + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// The root as QStorageInfo gives it: "/" or a path without a final "/".
QString CleanRoot(const QString& path) { return QDir::cleanPath(path); }

// The mounted volume whose root holds path (the longest such root); null
// when none does.
const TVolume* HolderOf(const std::vector<TVolume>& mounted, const QString& path) {
    // The result points into mounted, so it is valid only while that vector lives unchanged. With
    // "/" and "/home" mounted, both hold "/home/anna" and the longer root "/home" wins.
    const TVolume* holder = nullptr;
    for (const TVolume& v : mounted) {
        const QString root = CleanRoot(v.Root);
        // "/" needs its own test, because root + "/" would give "//", which no clean path starts
        // with.
        const bool holds = root == QLatin1String("/") || path == root || path.startsWith(root + QLatin1Char('/'));
        if (holds && (!holder || root.size() > CleanRoot(holder->Root).size())) holder = &v;
    }
    return holder;
}

// A fixed entry of the tree ("/", home) captioned by its path, of the kind
// of the file system holding it.
TVolume FolderVolume(const std::vector<TVolume>& mounted, const QString& path) {
    // Without a holder, FileSystem and Device stay empty and DriveTypeOf answers Fixed. The
    // holder's label is cleared because VolumeText would prefer it to the path.
    TVolume v;
    if (const TVolume* holder = HolderOf(mounted, path)) v = *holder;
    v.Root = path;
    v.Label.clear();
    return v;
}

QString FolderText(const QString& rootPath) {
    return rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
}

void Trace(const QString& info, const QString& param = {}, const QString& result = {}) {
    WriteTrace(kModul, info, param, result);
}

} // namespace

int DriveImageIndex(TDriveType type) {
    switch (type) {
    case TDriveType::Removable: return 8;
    case TDriveType::Fixed: return 7;
    case TDriveType::Remote: return 9;
    case TDriveType::CDRom: return 6;
    case TDriveType::RamDisk: return 8;
    }
    return 7;
}

// The file system's name decides before the device is looked at, so a disc with iso9660 is a CDRom
// even in a removable drive. RamDisk comes up in the tree only for "/" or home, since
// FileTreeVolumes drops other tmpfs and ramfs mounts.
TDriveType DriveTypeOf(const TVolume& volume) {
    const QString fs = QString::fromLatin1(volume.FileSystem).toLower();
    static const QStringList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                       "afs", "9p", "davfs", "fuse.davfs2", "ncpfs", "glusterfs", "ceph"};
    if (remote.contains(fs)) return TDriveType::Remote;
    if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf")) return TDriveType::CDRom;
    if (fs == QLatin1String("tmpfs") || fs == QLatin1String("ramfs")) return TDriveType::RamDisk;
    if (IsRemovableDevice(volume.Device)) return TDriveType::Removable;
    return TDriveType::Fixed;
}

std::vector<TVolume> MountedVolumes() {
    std::vector<TVolume> volumes;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        // Single files mounted into a container (/etc/hosts) are no volumes.
        if (!v.isValid() || !v.isReady() || !QFileInfo(v.rootPath()).isDir()) continue;
        // The values are matched by position to TVolume's fields; swapping two of the same type
        // would still compile.
        volumes.push_back({v.rootPath(), v.name(), v.fileSystemType(), v.device()});
    }
    return volumes;
}

std::vector<TVolume> FileTreeVolumes(const std::vector<TVolume>& mounted, const QString& home) {
    const QString slash = QStringLiteral("/");
    std::vector<TVolume> volumes{FolderVolume(mounted, slash)};
    std::set<QString> roots{slash};
    const QString homeRoot = home.isEmpty() ? QString() : CleanRoot(home);
    // The insert fails when home is "/", which is already in the set, so no second node appears.
    // Cleaning the path first makes "/home/anna/" and "/home/anna" equal.
    if (!homeRoot.isEmpty() && roots.insert(homeRoot).second) volumes.push_back(FolderVolume(mounted, homeRoot));
    std::vector<TVolume> others;
    for (const TVolume& v : mounted) {
        const QString root = CleanRoot(v.Root);
        if (roots.count(root)) continue;
        // Skipped mounts never enter roots, so an autofs entry at a folder does not hide the real
        // file system mounted at the same place.
        if (kPseudoFileSystems.contains(QString::fromLatin1(v.FileSystem).toLower())) continue;
        // Kernel and runtime mounts; removable media mounted below /run/media stay.
        if (UnderAny(root, {"/proc", "/sys", "/dev", "/snap", "/var/lib/docker"})) continue;
        if (UnderAny(root, {"/run"}) && !UnderAny(root, {"/run/media"})) continue;
        roots.insert(root);
        others.push_back(v);
        others.back().Root = root;
    }
    // Sorting a separate list keeps "/" and home in front.
    std::sort(others.begin(), others.end(), [](const TVolume& a, const TVolume& b) { return a.Root < b.Root; });
    volumes.insert(volumes.end(), others.begin(), others.end());
    return volumes;
}

std::vector<TVolume> FileTreeVolumes() {
    const QString home = QDir::homePath();
    return FileTreeVolumes(MountedVolumes(), QFileInfo(home).isDir() ? home : QString());
}

QString VolumeText(const TVolume& volume) { return volume.Label.isEmpty() ? volume.Root : volume.Label; }

std::vector<TreeNode> SubFolderNodes(const QString& path) {
    std::vector<TreeNode> nodes;
    // Listed by bytes, so that folders whose names are not valid UTF-8 can be
    // opened too; hidden (dot) folders are left out, as the platform's file
    // dialogs do.
    std::vector<TFolderEntry> entries;
    // The return value is not used, so a false result raises no error here, unlike in GetFileList.
    ListFolder(path, entries, nullptr, TListDetail::Kind);
    std::vector<QString> names;
    for (const TFolderEntry& e : entries)
        if (e.Status.Folder && !e.Name.startsWith(QLatin1Char('.'))) names.push_back(e.Name);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) {
                  // Names differing only in case fall back to a plain comparison, which keeps
                  // their order fixed. Digits compare as characters here, so "img10" precedes
                  // "img2", unlike in SortByFileName.
                  const int c = QString::compare(a, b, Qt::CaseInsensitive);
                  return c != 0 ? c < 0 : a < b;
              });
    for (const QString& name : names) {
        TreeNode n;
        n.Text = DisplayFileName(name);
        // The path is built from the name as listed, not from the display text, because later
        // listings must find the folder by it.
        n.Data.Text1 = JoinPath(path, name);
        n.Data.Wert = 0;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

bool BuildFileTree(std::vector<TreeNode>& tree) {
    return ProtectVoid({err::kBuildFileTree, kLayerUnit, "UFileTree.BuildFileTree"}, [&] {
        Trace(QStringLiteral("Start"));
        Trace(QStringLiteral("Lösche Einträge des alten Ordnerbaums"));
        tree.clear();
        Trace(QStringLiteral("Erzeuge TDriveCombobox"));
        const std::vector<TVolume> volumes = FileTreeVolumes();
        Trace(QStringLiteral("Anzahl der gefundenen Laufwerke"), TraceArgs(int(volumes.size())));
        for (const TVolume& v : volumes) {
            const QString text = VolumeText(v);
            const QString root = FolderText(v.Root);
            Trace(QStringLiteral("Laufwerk hinzufügen"), TraceArgs(text));
            TreeNode drive;
            drive.Text = text;
            drive.Data.Text1 = root;
            Trace(QStringLiteral("Node hinzufügen"), TraceArgs(text, root));
            Trace(QStringLiteral("Bestimme Laufwerkstyp"), TraceArgs(root));
            const TDriveType type = DriveTypeOf(v);
            Trace(QString::number(static_cast<int>(type)));
            drive.ImageIndex = DriveImageIndex(type);
            Trace(QStringLiteral("Verzeichnisse hinzufügen"));
            drive.Children = SubFolderNodes(root);
            for (const TreeNode& folder : drive.Children)
                Trace(QStringLiteral("Node hinzufügen"), TraceArgs(folder.Text, folder.Data.Text1));
            // Added only once its folders are read, so a failure midway leaves the finished
            // volumes in the tree and no half-filled one.
            tree.push_back(std::move(drive));
        }
        Trace(QStringLiteral("TDriveCombobox freigeben"));
        Trace(QStringLiteral("Ende"));
    });
}

bool ExpandFileTree(TreeNode& node) {
    return ProtectVoid({err::kExpandFileTree, kLayerUnit, nullptr}, [&] {
        for (TreeNode& child : node.Children) {
            if (child.Data.Wert != 0) continue;
            // Set before reading, so a child without sub-folders is not read again and reopening
            // adds no duplicates. Folders created later appear only after BuildFileTree runs
            // again.
            child.Data.Wert = 1;
            std::vector<TreeNode> sub = SubFolderNodes(child.Data.Text1);
            if (sub.empty()) continue;
            // The new nodes go into the child's own list, not the one being looped over, so the
            // loop's references stay valid.
            for (TreeNode& s : sub) child.Children.push_back(std::move(s));
            child.ImageIndex = 1;
        }
    });
}

} // namespace orv
