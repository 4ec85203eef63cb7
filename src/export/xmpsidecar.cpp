/*
 * Gathers a picture's stored fields and keywords into one metadata record and writes it as an XMP
 * file. Both writers get the record from StoredPictureMetadata; one takes the target path from its
 * caller, the other derives it from the linked picture's path. An unknown picture gives no record,
 * which both writers turn into an exception before anything is written.
 */
#include "export/xmpsidecar.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "db/dataexport.h"
#include "db/imagekeywords.h"
#include "imaging/picturecodecs.h"

#include <QSet>
#include <stdexcept>

namespace orv {

namespace {

// The path of every keyword of the picture that has none of its own below
// it: with the ancestors the archive links along, these give the whole tree.
void LeafPaths(const TreeNode& node, QStringList& above, TFileMetadata& meta, QSet<QString>& levels) {
    // Only children are visited, so a root's own text is not recorded. For Natur with Vogel >
    // Amsel and See below it, Subject gets Natur, Vogel, Amsel, See, and Hierarchical gets
    // "Natur|Vogel|Amsel" and "Natur|See".
    for (const TreeNode& child : node.Children) {
        above << child.Text;
        if (!levels.contains(child.Text)) {
            levels.insert(child.Text);
            meta.Subject << child.Text;
        }
        if (child.Children.empty())
            meta.Hierarchical << above.join(QLatin1Char('|'));
        else
            LeafPaths(child, above, meta, levels);
        // Restores the path for the next sibling, which would otherwise appear below this child.
        above.removeLast();
    }
}

} // namespace

std::optional<TFileMetadata> StoredPictureMetadata(const TSidecarSource& source, int bildId, QString* linkPfad) {
    const std::optional<TSidecarFields> f = source.Export.ReadSidecarFields(bildId);
    if (!f) return std::nullopt;
    TFileMetadata meta;
    meta.Title = f->Titel;
    meta.Description = f->Kommentar;
    // A rating of 0 leaves the field unset instead of storing a zero.
    if (const int rating = RatingFromQualitaet(f->Qualitaet)) meta.Rating = rating;
    meta.Aufnahme = f->Zeit;
    std::vector<TreeNode> tree;
    source.Keywords.BuildImageSchlagwortTree(bildId, tree);
    QStringList above;
    // Shared by all roots: a keyword text found under two of them enters Subject once, while both
    // paths are kept.
    QSet<QString> levels;
    for (const TreeNode& root : tree) LeafPaths(root, above, meta, levels);
    if (linkPfad) *linkPfad = f->LinkPfad;
    return meta;
}

void WriteSidecarFile(const TSidecarSource& source, int bildId, const QString& path) {
    const std::optional<TFileMetadata> meta = StoredPictureMetadata(source, bildId);
    if (!meta) throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
    WritePictureFile(path, WriteXmp(*meta));
}

QString WriteLinkedSidecar(const TSidecarSource& source, int bildId, QString* target) {
    return ProtectText({err::kWriteSidecar, kLayerWindow, nullptr}, [&] {
        QString linkPfad;
        const std::optional<TFileMetadata> meta = StoredPictureMetadata(source, bildId, &linkPfad);
        if (!meta) throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
        // Tested after the record, so an unknown picture gets its own message and not this one.
        if (linkPfad.isEmpty())
            throw std::runtime_error(QStringLiteral("Das Bild %1 ist im Archiv gespeichert, nicht verknüpft: es gibt "
                                                    "keine Bilddatei, neben die die XMP-Datei gehört.")
                                         .arg(bildId)
                                         .toStdString());
        const QString path = XmpSidecarPath(linkPfad);
        WritePictureFile(path, WriteXmp(*meta));
        // Set only after the write has succeeded, so on failure the caller's string is unchanged.
        if (target) *target = path;
    });
}

} // namespace orv
