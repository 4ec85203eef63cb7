/*
 * Computes content hashes of stored originals, writes them to IMAGES.INHALT and finds pictures by
 * them. FillInhalt is the one writer; the other queries only see what it or the storing of a
 * picture has left there. INHALT has three states that the queries must keep apart: null for not
 * yet computed, the marker kInhaltUnreadable, and a real hash. Reading and writing use separate
 * transactions, so each hash can be committed by itself.
 */
#include "datainhalt.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "datahaupt.h"
#include "storedthumbs.h"

#include <map>
#include <sodium.h>

namespace orv {

QString ContentHash(QByteArrayView fileBytes) {
    // BLAKE2b-256 through libsodium, which picks the vector version of the
    // compression for this processor once it is initialised (about a sixth
    // faster than the portable code on a 12-megapixel file); the digest is
    // the same either way. Initialising is safe from several threads.
    static const bool initialised = sodium_init() >= 0;
    (void)initialised;
    unsigned char digest[32];
    // The null key of length 0 selects the plain, unkeyed hash; a key would change every digest
    // and break comparison with the stored ones.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(fileBytes.data()),
                       static_cast<unsigned long long>(fileBytes.size()), nullptr, 0);
    // fromRawData only wraps the local array; toHex makes the copy that outlives it, turning 32
    // bytes into 64 characters.
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

TdataInhalt::TdataInhalt(Tdatahaupt& haupt) : TSelect_(haupt.Connection()), TInsert_(haupt.Connection()) {}

std::vector<int> TdataInhalt::FindByInhalt(const QString& hash) {
    return Protect({err::kFindInhalt, kLayerData, nullptr}, std::vector<int>{}, [&] {
        std::vector<int> ids;
        fb::ReadScope rs(TSelect_);
        fb::Query q(TSelect_, QStringLiteral("SELECT B.ID FROM BILDER B JOIN IMAGES I ON I.ID = B.OIMAGEID "
                                             "WHERE I.INHALT = ? ORDER BY B.ID"));
        q.Bind(1, hash);
        q.Execute();
        while (q.Next()) ids.push_back(q.Int(QStringLiteral("ID")));
        return ids;
    });
}

int TdataInhalt::CountMissing() {
    return Protect({err::kFindInhalt, kLayerData, nullptr}, -1, [&] {
        fb::ReadScope rs(TSelect_);
        // Counts pictures, not originals: two BILDER rows sharing one IMAGES row add 2. The
        // unreadable marker is not null and so is not counted as missing.
        fb::Query q(TSelect_, QStringLiteral("SELECT COUNT(*) AS N FROM BILDER B JOIN IMAGES I ON I.ID = B.OIMAGEID "
                                             "WHERE I.INHALT IS NULL"));
        q.Execute();
        return q.Next() ? q.Int(QStringLiteral("N")) : 0;
    });
}

TdataInhalt::TFillResult TdataInhalt::FillInhalt(bool all, const std::function<bool()>& stop) {
    // Kept outside the protected block, so that a failure halfway still returns the counts and
    // messages gathered until then.
    TFillResult result;
    ProtectVoid({err::kFillInhalt, kLayerData, nullptr}, [&] {
        // The list first (ids only), then one original at a time.
        std::vector<std::pair<int, int>> todo; // BILDER.ID, IMAGES.ID
        {
            fb::ReadScope rs(TSelect_);
            // Without all, rows holding the unreadable marker are passed over since they are not
            // null; with all they are tried again.
            fb::Query q(TSelect_, QStringLiteral("SELECT B.ID, B.OIMAGEID FROM BILDER B JOIN IMAGES I ON I.ID = "
                                                 "B.OIMAGEID %1 ORDER BY B.ID")
                                      .arg(all ? QString() : QStringLiteral("WHERE I.INHALT IS NULL")));
            q.Execute();
            while (q.Next()) todo.emplace_back(q.Int(QStringLiteral("ID")), q.Int(QStringLiteral("OIMAGEID")));
        }
        for (const auto& [bildId, imageId] : todo) {
            if (stop && stop()) {
                result.Beendet = true;
                // Leaves only the lambda; the method still returns the result, now with Beendet
                // set.
                return;
            }
            const std::optional<TStoredPicture> stored = ReadStoredImage(TSelect_, imageId);
            if (!stored) continue; // deleted meanwhile
            QString hash;
            // An empty LinkPath means the archive holds the bytes itself; otherwise the linked
            // file is read from disk.
            if (stored->LinkPath.isEmpty()) {
                hash = ContentHash(stored->Bytes);
            } else {
                QByteArray bytes;
                QString error;
                if (ReadFileByName(stored->LinkPath, bytes, &error)) {
                    hash = ContentHash(bytes);
                } else {
                    // Storing the marker takes the row out of the null set, so a missing file does
                    // not make CountMissing report it again and again.
                    hash = QString::fromLatin1(kInhaltUnreadable);
                    result.Fehlgeschlagen << QStringLiteral("Bild %1: %2").arg(bildId).arg(error);
                }
            }
            fb::WriteScope ws(TInsert_);
            fb::Query u(TInsert_, QStringLiteral("UPDATE IMAGES SET INHALT = ? WHERE ID = ?"));
            u.Bind(1, hash).Bind(2, imageId);
            u.Execute();
            ws.Commit();
            // Counted after the commit, so Berechnet covers stored hashes only. With three
            // originals, one of them unreadable, three rows are updated, Berechnet is 2 and
            // Fehlgeschlagen has one entry.
            if (hash != QLatin1String(kInhaltUnreadable)) ++result.Berechnet;
        }
    });
    return result;
}

std::vector<std::vector<int>> TdataInhalt::Duplicates() {
    using Groups = std::vector<std::vector<int>>;
    return Protect({err::kDuplicates, kLayerData, nullptr}, Groups{}, [&] {
        fb::ReadScope rs(TSelect_);
        // The inner query keeps hashes carried by at least two pictures. Comparing with <> drops
        // null hashes along with the marker, since a null comparison is never true; otherwise all
        // unreadable originals would form one false group.
        fb::Query q(TSelect_, QStringLiteral(
                                  "SELECT B.ID, I.INHALT FROM BILDER B JOIN IMAGES I ON I.ID = B.OIMAGEID "
                                  "WHERE I.INHALT IN (SELECT I2.INHALT FROM BILDER B2 JOIN IMAGES I2 ON I2.ID = "
                                  "B2.OIMAGEID WHERE I2.INHALT <> ? GROUP BY I2.INHALT HAVING COUNT(*) > 1) "
                                  "ORDER BY B.ID"));
        q.Bind(1, kInhaltUnreadable);
        q.Execute();
        std::map<QString, std::size_t> groupOf;
        Groups groups;
        while (q.Next()) {
            const QString hash = q.Text(QStringLiteral("INHALT"));
            // groups.size() is the index the new group gets on the next line. For ids 3, 5, 8, 9
            // with hashes a, b, a, b the result is {3, 8} and {5, 9}; both orders come from the
            // query's ORDER BY. Indexes stay valid while groups grows, which references would not.
            const auto [it, fresh] = groupOf.try_emplace(hash, groups.size());
            if (fresh) groups.emplace_back();
            groups[it->second].push_back(q.Int(QStringLiteral("ID")));
        }
        return groups;
    });
}

} // namespace orv
