#pragma once
// TdataImageRead: loading a stored picture and its data back. Every operation
// reads in TSelect, commits it at its end (also after a failure), catches its
// own failures (logged with its code, layer 1) and returns the fallback named
// at its declaration.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"
#include "db/storedthumbs.h"
#include "processing/raster.h"
#include "processing/texture.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace orv {

class Tdatahaupt;
class TOrvDIBImage;

class TdataImageRead {
public:
    explicit TdataImageRead(Tdatahaupt& haupt);

    fb::Transaction& TSelect() { return TSelect_; }

    int LoadOrgImageID(int bildId);   // OIMAGEID, -1; 1014
    int LoadThumbImageID(int bildId); // TIMAGEID, -1; 1015
    int LoadFormat(int bildId);       // FORMAT (null reads 0), -1 when no such picture; 1016
    // Loads the IMAGES row into the container: ART 0 decoded by its prefix,
    // ART 1 from the file it names. 0; -1 (container unchanged) for a missing
    // row, an unknown prefix, bytes the decoder rejects or an unreadable file.
    // 1017.
    int LoadPicture(TOrvDIBImage& picture, int imageId);
    // The IMAGES row undecoded (for decoding on a worker); none for a
    // missing row or a failed read. 1017.
    std::optional<TStoredPicture> ReadStoredPicture(int imageId);
    // The original of the picture bildId undecoded, with its stored format,
    // for decoding on a worker (DecodeStoredPicture); none for a picture
    // without an original or a failed read. 1017.
    std::optional<TStoredOriginal> LoadFullPicture(int bildId);
    // The originals of many pictures one after another (an export), each as
    // LoadFullPicture loads it, without a transaction and a statement for
    // each: one read-only transaction of its own (read committed, so each
    // picture is read as it is then; it holds nothing back for the other
    // transactions) runs from the first picture until the batch ends.
    class TOriginalBatch {
    public:
        explicit TOriginalBatch(TdataImageRead& images);
        ~TOriginalBatch(); // commits
        TOriginalBatch(const TOriginalBatch&) = delete;
        TOriginalBatch& operator=(const TOriginalBatch&) = delete;
        // As LoadFullPicture (1017); reuse as ReadStoredOriginal takes it.
        std::optional<TStoredOriginal> Load(int bildId, QByteArray reuse = {});

    private:
        fb::Transaction tr_;
        std::unique_ptr<fb::Query> query_; // prepared at the first picture
    };
    // Decodes stored bytes by their three-letter prefix; none for an unknown
    // prefix or bytes the decoder rejects. 1021.
    std::optional<Bitmap24> GraphicFromStream(const QByteArray& bytes, const QString& prefix);
    // Reads the BILDER row into record (ID, the three image ids into
    // OrgState / VorschauState / ThumbState, Format, Info) and loads the
    // preview into record.Vorschau; the three containers are emptied first
    // (those that exist). Without loadPreview the preview is left to the
    // caller (its image id is VorschauState). 0, or 1012 on failure.
    int LoadImageRecord(orv_Image& record, int bildId, bool loadPreview = true);
    // BILDINFO joined with AUTOR, KAMERA, HERSTELLER into info. 1019.
    void LoadBildInfo(int bildInfoId, tinfos& info);
    // LoadBildInfo of the picture, Favorit and Kommentar. 1020.
    void LoadImageDetails(int bildId, tinfos& info);
    bool IsFavorit(int bildId); // false on failure; 1018
    // The 32 stored texture values of the picture (vector unchanged when it
    // has no TEXTUR row). 0, -1 on failure; 1026.
    int ReadTextureVector(int bildId, TTextureVector& vector);

private:
    fb::Transaction TSelect_;
};

} // namespace orv
