#pragma once
// Tdataimages: the picture records of the archive. Stores one picture with all
// its rows (original, preview, thumbnail, picture information, capture time,
// texture vector, date-tree nodes), loads a stored picture and its data back,
// changes single properties and deletes a picture with everything that
// belongs to it. It also fills the picture lists, look-up lists and the two
// statistics reports.
//
// Every operation catches its own failures (logged with its code, layer 1)
// and returns the fallback named at its declaration.
//
// Transactions, all on the connection of Tdatahaupt:
//   TSelect       reading operations: started and committed by the operation
//                 (committed also after a failure);
//   TInsert       operations with their own write transaction (AddImageToDB,
//                 AddImageLinkToDB, UpdateFormat, DeleteImage): committed, or
//                 rolled back on failure. The "caller's transaction"
//                 operations (AddOrgImage ... AddTagNode, the Update family,
//                 AddFavorit, DeleteFavorit) run in TInsert as the caller
//                 started it; the caller commits or rolls back:
//                     fb::WriteScope ws(*images.TInsert());
//                     images.UpdateTitel(titel, id);
//                     images.UpdateQualitaet(2, id);
//                     ws.Commit();
//   TransImages, TransImages1   a few reads.
//
// Stored pictures (IMAGES rows): ART 0 holds a three-letter prefix, "|" and
// the picture bytes ("jpe|" for Foto.JPEG, "jpg|" for every preview and
// thumbnail); ART 1 holds only the file path, in PFAD up to 254 characters,
// longer paths in BILD with PFAD empty.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"
#include "processing/raster.h"
#include "processing/texture.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class Tdatahaupt;
class TOrvDIBImage;

// Longest path that PFAD holds; a longer one goes to BILD.
inline constexpr int kMaxPfadLength = 254;

class Tdataimages {
public:
    // Binds TSelect, TInsert, TransImages and TransImages1 to the connection
    // of haupt, which outlives the module.
    explicit Tdataimages(Tdatahaupt& haupt);
    ~Tdataimages();
    Tdataimages(const Tdataimages&) = delete;
    Tdataimages& operator=(const Tdataimages&) = delete;

    fb::Transaction* TSelect() { return TSelect_.get(); }
    fb::Transaction* TInsert() { return TInsert_.get(); }
    fb::Transaction* TransImages() { return TransImages_.get(); }
    fb::Transaction* TransImages1() { return TransImages1_.get(); }

    // ---- Storing a picture ------------------------------------------------

    // Stores the picture in one TInsert transaction: original (the file's
    // bytes, or for the link variant its path only), preview and thumbnail
    // (separate JPEG rows unless the state is -1500 or -2000, when the
    // original serves), picture information, capture time, texture vector of
    // record.Original, year/month/day nodes, and the BILDER row. 0 = stored.
    // Any failing step rolls back everything and gives -1 (nothing is left
    // behind); only a texture that cannot be computed (empty picture, no
    // pixel pairs) is not a failure: the picture is stored with TEXTURID null.
    // On success record.ID is the new BILDER.ID. Codes 1027 / 1028.
    int AddImageToDB(orv_Image& record);
    int AddImageLinkToDB(orv_Image& record);

    // What a caller may already have worked out of the picture, so that
    // storing neither reads the file a second time nor recomputes the
    // texture vector. The same rows are stored as without it.
    struct TPrepared {
        // The original's BILD value: StoredPicturePrefix(record.Pfad) and the
        // file's bytes in one buffer. Empty: the file is read here.
        QByteArray Original;
        // The texture vector of record.Original; none: computed here.
        std::optional<TTextureVector> Textur;
    };
    int AddImageToDB(orv_Image& record, const TPrepared& prepared);
    int AddImageLinkToDB(orv_Image& record, const TPrepared& prepared);

    // The steps, each in the caller's TInsert. They log with their code and
    // return -1 on failure.
    int AddOrgImage(const QString& path);                          // IMAGES.ID; 1055
    int AddOrgImageBytes(const QByteArray& bild);                  // the same from prefix and bytes; 1055
    int AddOrgImageLink(const QString& path);                      // IMAGES.ID; 1029
    int AddJpegImage(const TOrvDIBImage& picture);                 // IMAGES.ID; 1027
    int AddBildInfo(const tinfos& info);                           // BILDINFO.ID; 1030
    int AddTimeStamp(const QDateTime& zeit);                       // ZEITEN.ID; 1031
    int AddTextur(const TOrvDIBImage& original);                   // TEXTUR.ID; 1032 (-1 also for an empty picture)
    int AddTextur(const TTextureVector& vector);                   // the same from the computed vector; 1032
    int AddJahrNode(const QDateTime& zeit);                        // ZTREE.ID; 1033
    int AddMonatNode(int jahrId, const QDateTime& zeit);           // ZTREE.ID; 1034
    int AddTagNode(int monatId, const QDateTime& zeit);            // ZTREE.ID; 1036

    // ---- Loading a picture (TSelect) ----------------------------------------

    int LoadOrgImageID(int bildId);   // OIMAGEID, -1; 1014
    int LoadThumbImageID(int bildId); // TIMAGEID, -1; 1015
    int LoadFormat(int bildId);       // FORMAT (null reads 0), -1 when no such picture; 1016
    // Loads the IMAGES row into the container: ART 0 decoded by its prefix,
    // ART 1 from the file it names. 0; -1 (container unchanged) for a missing
    // row, an unknown prefix, bytes the decoder rejects or an unreadable file.
    // 1017.
    int LoadPicture(TOrvDIBImage& picture, int imageId);
    // Decodes stored bytes by their three-letter prefix; none for an unknown
    // prefix or bytes the decoder rejects. 1021.
    std::optional<Bitmap24> GraphicFromStream(const QByteArray& bytes, const QString& prefix);
    // Reads the BILDER row into record (ID, the three image ids into
    // OrgState / VorschauState / ThumbState, Format, Info) and loads the
    // preview into record.Vorschau; the three containers are emptied first
    // (those that exist). 0, or 1012 on failure.
    int LoadImageRecord(orv_Image& record, int bildId);
    // BILDINFO joined with AUTOR, KAMERA, HERSTELLER into info. 1019.
    void LoadBildInfo(int bildInfoId, tinfos& info);
    // LoadBildInfo of the picture, Favorit and Kommentar. 1020.
    void LoadImageDetails(int bildId, tinfos& info);
    bool IsFavorit(int bildId); // false on failure; 1018
    // The 32 stored texture values of the picture (vector unchanged when it
    // has no TEXTUR row). 0, -1 on failure; 1026.
    int ReadTextureVector(int bildId, TTextureVector& vector);

    // ---- Changing a picture (caller's TInsert unless noted) ------------------

    int UpdateTitel(const QString& titel, int bildId);         // 0, -1 (also for a missing picture); 1039
    int UpdateAutor(const QString& autor, int bildId);         // 1 when the name was new, else -1; 1040
    int UpdateKommentar(const QString& kommentar, int bildId); // 0, -1; 1041
    int UpdateQualitaet(int qualitaet, int bildId);            // 1, -1; 1042
    // STATUS = 0 when unbearbeitet is set, else 1. 1, -1; 1044.
    int UpdateStatus(bool unbearbeitet, int bildId);
    int AddFavorit(int bildId);    // 0 (nothing for id 0), -1; 1037
    int DeleteFavorit(int bildId); // 0, -1; 1043
    // FORMAT = orientation * 8 + display mode. Own transaction. 1045.
    void UpdateFormat(int orientation, int modus, int bildId);

    // Deletes the picture with its keyword links, picture information, stored
    // pictures, texture, comment, time and favourite rows, then the day,
    // month and year nodes no picture refers to any more. Own transaction.
    // 1046.
    void DeleteImage(int bildId);

    // ---- list operations and statistics: dataimages_lists.cpp --------------
    // All read in TSelect and commit at their end. The list operations append
    // to list (the caller empties it first); on failure they log with their
    // code and keep the entries added so far.

    void LoadRubrikImages(int rubrikId, std::vector<TImageListe>& list);                       // 1005
    void LoadFavoritImages(std::vector<TImageListe>& list);                                    // 1006
    void LoadDateImages(int code, const QString& nodeText, std::vector<TImageListe>& list);    // 1007
    void LoadSchlagwortImages(int code, std::vector<TImageListe>& list);                       // 1008
    int GetBilderCount();                                                  // -1 on failure; 1022
    int GetMinMaxDateOfImages(QDateTime& minZeit, QDateTime& maxZeit);     // 0; 1001 on failure
    int GetMinMaxImageSize(double& minSize, double& maxSize);              // 0; 1002 on failure
    int BuildAutorList(QStringList& list);                                 // 0; 1010 on failure
    int BuildKameraList(QStringList& list);                                // 0; 1004 on failure
    int BuildHerstellerList(QStringList& list);                            // 0; 1009 on failure
    // The two reports fill root.Children with the top-level nodes (root is
    // cleared first). They do not catch failures: a failure ends the report
    // where it happened and reaches the caller.
    void BuildDBStatistik(TreeNode& root);
    void BuildImageStatistik(TreeNode& root, int bildId, const QString& titel);
    // Deletes every picture of the category (DeleteImage each), then the
    // TREE row in its own TInsert transaction; its sub-categories, with their
    // pictures, move up to the deleted category's parent. 1048.
    void DeleteRubrikImages(int rubrikId);

    // ---- keyword operations: dataimages_keywords.cpp -----------------------
    // Links are written in TInsert (own transaction), reads go through TSelect.

    // Links the keyword to the picture unless the link exists. 0 = linked now,
    // -1 = already linked or failed. 1035.
    int AddBildSchluessel(int schluesselId, int bildId);
    // Removes the links of that keyword and picture. 1047.
    void DeleteBildSchluessel(int schluesselId, int bildId);
    // Replaces tree by the root "Schlagworte" (data -1) with the picture's
    // keywords below their parents (data = SCHLUESSEL.ID), in SCHLUESSEL.ID
    // order; a keyword whose parent the picture does not carry is left out.
    // 1013.
    void BuildImageSchlagwortTree(int bildId, std::vector<TreeNode>& tree);
    // Empties list and fills it with the stored words whose upper-cased text
    // contains the upper-cased filter (literally), in NAME order. 0; -1056
    // when list is null or on failure. 1056.
    int BuildWoerterList(const QString& filter, QStringList* list);
    // Assigning a keyword: links the keyword and each of its ancestors to the
    // picture (AddBildSchluessel, nearest first), rebuilding bildTree (when
    // given) after each new link, so a picture always carries the ancestors
    // of its keywords. Returns the number of new links; -1 when the keyword
    // chain cannot be read (logged with 1035).
    int AddSchluesselToImage(int schluesselId, int bildId, std::vector<TreeNode>* bildTree = nullptr);
    // Removing a keyword from a picture: the keyword and every keyword below
    // it in the picture's keyword tree, children before their parent, each
    // with DeleteBildSchluessel.
    void RemoveSchluesselFromImage(int schluesselId, int bildId);

    // ---- similar pictures: datasimilar.cpp ---------------------------------
    // Distance of two texture vectors: the sum of the absolute differences of
    // the 24 compared values (TEX01-03, 06-08, 09-11, 14-16, 17-19, 22-24,
    // 25-27, 30-32) in 32-bit arithmetic.
    static std::int32_t TextureDistance(const TTextureVector& a, const TTextureVector& b);
    // Appends every picture whose distance to bildId is below 30000 (the
    // picture itself included, distance 0), with the distance in Wert1,
    // sorted by distance; equal distances keep BILDER.ID order. A picture
    // without texture row compares as all zeros. 0; 1024 on failure.
    int FindSimilarImages(int bildId, std::vector<TImageListe>& list);
    // The nearest other picture that carries a keyword, if its distance is
    // below 30000 (the first of equal ones in BILDER.ID order); -1 if none or
    // on failure (1025).
    int FindKeywordSource(int bildId);

private:
    int AddImage(orv_Image& record, bool link, const TPrepared* prepared);
    // The bound transactions; throw fb::DbError when the module has none.
    // (Shared by every source file of the module.)
    fb::Transaction& Select();
    fb::Transaction& Insert();

    std::unique_ptr<fb::Transaction> TSelect_;
    std::unique_ptr<fb::Transaction> TInsert_;
    std::unique_ptr<fb::Transaction> TransImages_;
    std::unique_ptr<fb::Transaction> TransImages1_;
    // The compared texture values of every picture, kept between similarity
    // searches and checked against the archive before each use
    // (datasimilar.cpp).
    struct TexturCache;
    std::shared_ptr<TexturCache> texturen_;
};

} // namespace orv
