#pragma once
// The tree of mounted volumes and their folders that the file mode of the main
// window and the viewer browse. Each node's RMyRec holds the volume's root or
// the folder's full path in Text1 and its expanded flag (its children have
// been given their own sub-folders) in Wert.
#include "app/records.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace orv {

// Volume kinds, numbered like the drive types of the platform the archive
// came from; the trace shows the number.
enum class TDriveType : int { Removable = 2, Fixed = 3, Remote = 4, CDRom = 5, RamDisk = 6 };

// One volume of the tree.
struct TVolume {
    QString Root;          // its root folder: "/", "/media/anna/KARTE" (no final "/")
    QString Label;         // the file system's label; may be empty
    QByteArray FileSystem; // "ext4", "vfat", ...; empty for a folder that is no mount
    QByteArray Device;     // "/dev/sdb1"
};

// Image index of a volume node in the main window's image list.
int DriveImageIndex(TDriveType type);
TDriveType DriveTypeOf(const TVolume& volume);

// The mounted file systems of this machine that are ready, with a folder as
// root, in the order the system lists them.
std::vector<TVolume> MountedVolumes();

// The volumes the tree shows, from the mounted ones: "/" first and the user's
// home folder second, both captioned by their path and both whether or not a
// file system is mounted there (in a chroot or a container "/" is not among
// the mounts); then the real mounted file systems (no kernel, device or
// runtime mounts) sorted by root. Each root once; "/" and home get the kind
// of the file system that holds them. An empty home (or "/") adds no entry of
// its own.
std::vector<TVolume> FileTreeVolumes(const std::vector<TVolume>& mounted, const QString& home);
// Of this machine and user.
std::vector<TVolume> FileTreeVolumes();

// The caption of a volume: its label, else its root.
QString VolumeText(const TVolume& volume);

// Replaces the tree by one root node per volume with its first level of
// folders. Traced under "UFileTree.BuildFileTree"; a failure is logged (3050)
// and gives false.
bool BuildFileTree(std::vector<TreeNode>& tree);

// Before node opens: gives each child that is not expanded yet its own
// sub-folders (image 1 when it got any), so that the tree shows an expand mark
// exactly where there is something to open. A failure is logged (3051).
bool ExpandFileTree(TreeNode& node);

// Folder nodes for the sub-folders of path, sorted by name (hidden folders left out).
std::vector<TreeNode> SubFolderNodes(const QString& path);

} // namespace orv
