#pragma once
// The tree of mounted volumes and their folders that the file mode of the main
// window and the viewer browse. Each node's RMyRec holds the volume's root or
// the folder's full path in Text1 and its expanded flag (its children have
// been given their own sub-folders) in Wert.
#include "app/records.h"

#include <QStorageInfo>
#include <vector>

namespace orv {

// Volume kinds, numbered like the drive types of the platform the archive
// came from; the trace shows the number.
enum class TDriveType : int { Removable = 2, Fixed = 3, Remote = 4, CDRom = 5, RamDisk = 6 };

// Image index of a volume node in the main window's image list.
int DriveImageIndex(TDriveType type);
TDriveType DriveTypeOf(const QStorageInfo& volume);

// The volumes the tree shows: "/" first, then the real mounted file systems
// (no kernel, device or runtime mounts), each root once.
std::vector<QStorageInfo> FileTreeVolumes();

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
