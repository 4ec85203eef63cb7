#pragma once
// Test archives filled with plain rows: categories, date nodes, keywords and
// pictures, written straight into the tables.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <QString>
#include <optional>
#include <vector>

namespace orvtest {

class ArchiveFill {
public:
    explicit ArchiveFill(orv::fb::Database& db) : db_(db) {}

    // A TREE row; with id 0 the generator numbers it. Returns the id.
    int Category(const QString& name, int parent, int id = 0);
    int DateNode(const QString& name, int parent, int id = 0);
    // A keyword (WOERTER + SCHLUESSEL); parent empty = top level. SCHLUESSEL.ID.
    int Keyword(const QString& word, std::optional<int> parent, int id = 0);

    struct Picture {
        int Rubrik = 0;
        QString Titel;
        QString Autor;
        QDateTime Zeit = QDateTime(QDate(2004, 3, 17), QTime(14, 30, 10));
        int Breite = 640;
        int Hoehe = 480;
        int OriginalBytes = 1000; // length of the stored original
        int PreviewBytes = 0;     // >0: a separate preview of that length
        int ThumbBytes = 0;       // >0: a separate thumbnail of that length
        bool Optimised = false;
    };
    // Stores the rows of one picture, with year, month and day nodes named
    // from its capture time (made when missing). BILDER.ID.
    int AddPicture(const Picture& p);
    void Favourite(int bildId);
    void Link(int bildId, int schluesselId);

    // The first column of the first row; -1 when there is none.
    int Count(const QString& sql);
    void Exec(const QString& sql);

private:
    int NodeFor(const QString& name, int parent);
    int Images(int bytes);
    orv::fb::Database& db_;
};

// Text of a tree as "text|code|image" lines, two blanks per level.
QString Dump(const std::vector<orv::TreeNode>& nodes, int level = 0);
// Top-level texts of a tree.
QStringList Texts(const std::vector<orv::TreeNode>& nodes);

} // namespace orvtest
