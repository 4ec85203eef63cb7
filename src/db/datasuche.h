#pragma once
// Tdatasuche: the queries of the simple and the extended search, and the
// look-up of similarly written words. The parsing of the simple search text
// is in usuche.h.
//
// Failures are caught and dropped without a log line. Every value from the
// user is bound as a parameter; in "contains" matches the characters % and _
// stand for themselves (escaped in the LIKE pattern).
#include "app/records.h"
#include "db/firebird/fbdatabase.h"
#include "db/stampedcache.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class Tdatahaupt;

// The photographer text that limits nothing.
inline const QString kAlleAutoren = QStringLiteral("alle Autoren");

// ZEITEN.ZEIT (two-second units since 30.12.1899) as a date-time and back
// (truncated towards zero).
QDateTime ZeitToDateTime(long long zeit);
long long DateTimeToZeit(const QDateTime& t);

// A LIKE pattern "contains text" in which %, _ and \ match themselves; used
// with ESCAPE '\'.
QString ContainsPattern(const QString& text);

// The file beside the settings that keeps the list data of the last full
// read of an archive (one archive at a time), so that the first search of a
// new process (every orvctl search) and the read-ahead of the next start take
// it instead of reading every picture, as long as the archive is unchanged.
QString SearchListFile();

class Tdatasuche {
public:
    // Binds TSuche to the connection of haupt, which outlives the module.
    explicit Tdatasuche(Tdatahaupt& haupt);
    ~Tdatasuche();
    Tdatasuche(const Tdatasuche&) = delete;
    Tdatasuche& operator=(const Tdatasuche&) = delete;

    // Appends the pictures that match every term (and the photographer unless
    // autor is "alle Autoren") and are not yet in list. A term matches when
    // the upper-cased title or one of the picture's upper-cased keyword words
    // contains it (upper-cased, blanks removed); a term containing "NOT "
    // loses its first four characters and matches when neither does. Returns
    // the number of entries in list afterwards; -1 on failure. The first
    // search of a module without list data takes the list file
    // (SearchListFile) when it was written at this state of the archive,
    // else reads only the pictures that match one of its terms that must
    // occur; later ones use the list data of every picture, read once and
    // kept while the archive is unchanged.
    int SucheBilder(const QStringList& terms, const QString& autor, std::vector<TImageListe>& list);

    // The stored word found through the similarity keys: the first word with
    // the same CRC1, then for CRC2 ... CRC6 the first word with the same key
    // whenever it is not contained in the result so far (a later, different
    // match wins). Empty when no key matches.
    QString FindSimilarWords(const QString& wort);

    // Appends every picture within the time, size and rating ranges (all
    // inclusive) whose title contains each title word, taken by the given
    // photographer (unless empty or "alle Autoren"), camera and maker (unless
    // empty), and, when schlagworte is not empty, carrying a keyword whose
    // upper-cased word equals one of its words. Words are split at blanks
    // without AND, OR and NOT. Pictures without category, maker or camera row
    // are never found. No duplicate check against list.
    void ErweitereSuche(std::vector<TImageListe>& list, const QString& titel, const QString& schlagworte,
                        double maxSize, double minSize, const QDateTime& maxZeit, const QDateTime& minZeit,
                        int maxQuali, int minQuali, const QString& hersteller, const QString& kamera,
                        const QString& autor);

    fb::Transaction& TSuche() { return TSuche_; }

    // Runs the searches made while it lives (SucheBilder, FindSimilarWords)
    // in one snapshot of the archive, which is checked for changes once: the
    // OR parts of one search text and its second search with similar words
    // use the list data the first one checked. When the snapshot cannot be
    // started, each search starts its own as without it. Not nested.
    class Durchgang {
    public:
        explicit Durchgang(Tdatasuche& suche);
        ~Durchgang();
        Durchgang(const Durchgang&) = delete;
        Durchgang& operator=(const Durchgang&) = delete;

    private:
        Tdatasuche& suche_;
        std::optional<fb::ReadScope> rs_;
    };

    // The search's list data read ahead on another connection (any thread),
    // in tr, a read-only snapshot; throws fb::DbError. Handed to the module
    // with AdoptListAhead on the module's own thread, which keeps it unless
    // the module read its own copy meanwhile; a change committed after the
    // snapshot is seen by the next search all the same.
    struct ListAhead;
    static std::shared_ptr<ListAhead> ReadListAhead(fb::Transaction& tr);
    void AdoptListAhead(const std::shared_ptr<ListAhead>& data);

private:
    fb::Transaction TSuche_;
    // The list data of every picture with its title upper-cased by the
    // database, so that a search does not upper-case and join 100 000 rows
    // each time. Checked against the archive before each use (datasuche.cpp).
    struct ListCache;
    StampedCache<ListCache> liste_;
    // The list data, checked against the archive unless a Durchgang has
    // checked it already in its snapshot.
    ListCache& Liste(fb::Transaction& tr);
    ListCache& Liste(fb::Transaction& tr, const QString& stamp);
    // Takes the list file when the module holds no list data and the file
    // was written for key (ListFileKey at stamp); whether the module holds
    // list data now.
    bool AdoptListFile(const QByteArray& key, const QString& stamp);
    bool durchgang_ = false;
    bool gesucht_ = false; // a search (or Durchgang) has been made
    std::optional<QString> geprueft_; // the stamp the Durchgang checked
};

} // namespace orv
