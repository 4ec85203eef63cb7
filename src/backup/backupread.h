#pragma once
// What a backup set says, read without the archive: the header of
// backup.ini, the three CSV files, a picture's data file and the program
// texts. None of these readers trusts the set: a count is bounded by what the
// file really holds, a number is checked before it is used, a tree is ordered
// without recursion, and a failure names the file (and the line, for a CSV
// file). The restore (restore.cpp) writes what they give into the archive;
// the fuzzing harness runs them on any input.
#include "app/records.h"
#include "backupformat.h"
#include "processing/texture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orv {

// A file of the set that cannot be used as a whole; what() says why, naming
// the file (and the line).
class ESetFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sentence for a file the set lacks: a set whose backup did not end
// lacks the files it would have written last.
QString MissingSetFile(const QString& file);

// ---- backup.ini ----------------------------------------------------------------

struct TSetHeader {
    QString Name;    // [BACKUP] NAME
    QString OrgDir;  // [BACKUP] ORGDIR: the folder the set's files were named after
    int Bilder = 0;  // [BACKUP] GCOUNT, never below 0; only for the progress display
    bool Escaped = true;
};
// Throws ESetFile when [FILES] ANZAHL is no count of the part names the file
// lists.
TSetHeader ReadSetHeader(const TBackupIni& ini);

// ---- the CSV files ---------------------------------------------------------------

enum class TSetCsv { Woerter, Rubriken, Schlagworte };
QString SetCsvName(TSetCsv kind); // "woerter.csv", ...

struct TSetRow {
    int Line = 0;              // 1-based line of the file
    int Id = 0;
    QString Name;              // WOERTER.NAME, TREE.NAME
    std::array<int, 6> Crc{};  // WOERTER.CRC1..6
    int Wort = 0;              // SCHLUESSEL.WORTID, 0 when empty
    int Parent = 0;            // TREE.PARENDID, SCHLUESSEL.KEYRUBRIKID; 0 when empty
};
// Every line of the file as one row. Throws ESetFile naming the file and the
// line when a number field holds no number.
std::vector<TSetRow> ReadSetCsv(TSetCsv kind, const QByteArray& bytes, bool escaped);

// Deeper categories or keywords than this are not restored: no archive has
// them, and every part of the program may then walk a tree by recursion.
inline constexpr int kMaxSetTreeDepth = 1000;

// The order in which the rows of a tree are restored, and the rows that are
// not: every row comes after the row of its parent (looked up by id, the last
// row with an id counting). A row whose parent the file does not hold is
// restored at the top. Not restored are the rows of a cycle of parents, rows
// deeper than maxDepth, rows the caller refuses, and every row below these.
struct TSetTreeOrder {
    enum class Why { Cycle, TooDeep, Refused };
    struct Refusal {
        Why Kind = Why::Refused;
        std::vector<int> Rows; // the cycle, or the one row too deep or refused
        int Below = 0;         // rows below them, not restored either
    };
    std::vector<int> Order;         // row indexes
    std::vector<int> MissingParent; // rows restored at the top instead
    std::vector<Refusal> Refused;
};
// refused (empty, or one flag per row): the rows the caller does not restore.
TSetTreeOrder OrderSetTree(const std::vector<TSetRow>& rows, const std::vector<char>& refused = {},
                           int maxDepth = kMaxSetTreeDepth);

// ---- a picture's data file ---------------------------------------------------------

struct TSetPicture {
    int Zeit = 0;
    bool Linked = false;   // [IMAGE] ART not 0
    QString LinkPfad;      // [IMAGE] ORGIMAGE
    QString OImage, HImage, TImage; // names of the image files in the set; empty: none
    tinfos Info;
    std::optional<TTextureVector> Textur;
    QString Kommentar;
    bool Favorit = false;
    int Rubrik = 0;                  // backup id, 0 none
    int Format = 0;                  // [HAUPT] FORMAT: display mode and orientation, 0 without the key
    std::vector<int> Schluessel;     // backup ids as listed; 0 for a value that is no id
    QString VisFile;                 // plain file name of the program, empty none
    QString VisName;
};
// Throws ESetFile with the reason (without the file's name, which the caller
// reports it under) when the file has no capture time or lists more keywords
// than it holds.
TSetPicture ReadSetPicture(const QByteArray& bytes, bool escaped);

// ---- program texts ---------------------------------------------------------------

// Why the program file of the set cannot be stored; empty when it can: a
// ".vis" file whose text the program reader reads without failure, starting
// with its main section, within the reader's limits on components and
// connections.
QString SetProgramProblem(const QString& file, const QString& text);

} // namespace orv
