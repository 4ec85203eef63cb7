#pragma once
// The picture files of one folder, as rows of the picture list.
#include "app/records.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

// The 13 masks of the picture files the program knows, in their fixed order.
const QStringList& KnownPictureMasks();

// True when the file name's extension (from its last dot) equals one of the
// known extensions, ignoring case.
bool IsKnownPictureFile(const QString& fileName);

// Appends one row per picture file of folder, in the order the file system
// lists them: Pfad = folder/name, ID -1, Titel = the name, Autor = the default
// author, Zeit = the last modification as date-time text, Groesse
// "<unbekannt>". 0 on success; a folder that does not exist or cannot be read
// is logged (3052) and gives -1.
int GetFileList(const QString& folder, std::vector<TImageListe>& list);

// Orders the rows by title as a file manager shows names (letters without
// regard to case, runs of digits by their value: "img2" before "img10") and
// numbers them (Index) in that order: the viewer and the file mode of the
// main window list a folder alike.
void SortByFileName(std::vector<TImageListe>& list);

// The folder the file mode starts in: the one last shown (kept in section
// DATEIMODUS of orvsystem.ini) while it exists, else the user's picture
// folder (XDG_PICTURES_DIR), else the home folder.
QString FileModeStartFolder();
// Keeps folder as the one the next file mode starts in.
void RememberFileModeFolder(const QString& folder);

// folder + "/" + name without doubling a trailing "/".
QString JoinPath(const QString& folder, const QString& name);

} // namespace orv
