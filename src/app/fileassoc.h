#pragma once
// File-type associations on a freedesktop desktop. Associating a file type
// writes our desktop entry (orv-system.desktop) into $XDG_DATA_HOME/applications
// and puts it first in the [Default Applications] line of each MIME type in
// $XDG_CONFIG_HOME/mimeapps.list; removing takes only our own entry out of
// those lines, so another program's default for the same type stays. Only
// those lines change: every other byte of mimeapps.list stays as it was. The
// choice per file type is remembered in section FileTypen of orvsystem.ini
// (0 = associated, 1 = not; a missing key reads 0).
//
// Usage:
//   const DesktopPlaces places = DesktopPlaces::FromEnvironment();
//   const DesktopProgram program{ProgramFilePath(), iconPng};
//   std::vector<bool> ticked = ReadFileTypeChoices();   // one per FileTypeBoxes() row
//   ticked[4] = false;                                 // "*.jpg; *.jpeg"
//   const QStringList failed = ApplyFileTypes(places, program, ticked);
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

// One extension with the type name the program gives it and its MIME type.
struct FileTypeExtension {
    const char* Extension; // ".jpg"
    const char* TypeName;  // "JPG-Datei"
    const char* MimeType;  // "image/jpeg"
};

// One check box of the options dialog: the extensions it stands for.
struct FileTypeBox {
    const char* Box;     // "CJpg"
    const char* Caption; // "*.jpg; *.jpeg"
    const char* Key;     // "JPG" in section FileTypen
    std::vector<FileTypeExtension> Extensions;
};

// The file types in dialog order.
const std::vector<FileTypeBox>& FileTypeBoxes();

// Every MIME type of the file types, in dialog order, without repeats.
QStringList AllFileTypeMimeTypes();

// MIME types the shared MIME database does not know; our own MIME package
// (MimePackageText) declares them with the type name as comment.
bool IsOwnMimeType(const QString& mimeType);

inline constexpr const char* kDesktopEntryId = "orv-system.desktop";
inline constexpr const char* kIconName = "orv-system";
inline constexpr const char* kMimePackageName = "orv-system.xml";
inline constexpr const char* kFileTypenSection = "FileTypen";

// Where the per-user desktop files live.
struct DesktopPlaces {
    QString DataHome;   // $XDG_DATA_HOME, else ~/.local/share
    QString ConfigHome; // $XDG_CONFIG_HOME, else ~/.config
    static DesktopPlaces FromEnvironment();
    QString DesktopEntryFile() const;  // DataHome/applications/orv-system.desktop
    QString MimeAppsFile() const;      // ConfigHome/mimeapps.list
    QString IconFile() const;          // DataHome/icons/hicolor/256x256/apps/orv-system.png
    QString MimePackageFile() const;   // DataHome/mime/packages/orv-system.xml
};

// The program a desktop entry starts, and its icon as PNG bytes (may be empty).
struct DesktopProgram {
    QString ProgramPath;
    QByteArray IconPng;
};

// The path of the running executable.
QString ProgramFilePath();

// One argument of a desktop entry's Exec key: quoted with double quotes when
// it holds a blank or another reserved character (", `, $ and \ then escaped
// with a backslash), '%' doubled, and backslashes escaped once more for the
// string encoding of the key file.
QString QuoteExecArgument(const QString& argument);

// Empty when path can be the program of a desktop entry, else why not (in
// German): the desktop starts the entry from any folder, so the path must be
// absolute (an empty one is not).
QString ProgramPathProblem(const QString& path);

// The whole desktop entry for a program path: Exec passes the file as the one
// argument (%f), MimeType lists the file types.
QString DesktopEntryText(const QString& programPath);

// The shared-mime-info package declaring the MIME types of IsOwnMimeType.
QString MimePackageText();

// Associates one extension with the program: desktop entry, icon and MIME
// package written when missing or different, then our entry made the first
// default of the extension's MIME type. False (logged with code 4000) when any
// of it could not be written; what was written stays.
bool RegisterFileType(const DesktopPlaces& places, const DesktopProgram& program,
                      const FileTypeExtension& extension);

// Takes our entry out of the defaults of the extension's MIME type; other
// programs' entries stay. False (logged with code 4002) when mimeapps.list
// could not be rewritten.
bool UnregisterFileType(const DesktopPlaces& places, const FileTypeExtension& extension);

// Whether our entry is the first default of the extension's MIME type.
bool IsFileTypeRegistered(const DesktopPlaces& places, const FileTypeExtension& extension);

// The settings keys as ticks (value 0 or missing = ticked). Throws when
// the settings file cannot be read.
std::vector<bool> ReadFileTypeChoices();

// For each box in table order associates all its extensions when ticked, else
// removes them; then writes the keys (0 ticked, 1 not), also after a
// failed association. Returns the extensions that could not be associated or
// removed (each failure is in the error log). Throws when the settings keys
// cannot be written.
QStringList ApplyFileTypes(const DesktopPlaces& places, const DesktopProgram& program,
                           const std::vector<bool>& ticked);

} // namespace orv
