/*
 * Supplies the open-picture filter in two syntaxes and owns the process-wide state record. The '|'
 * text is the single source, and the Qt form is converted from it on request. Globals builds the
 * record at its first call; the list pointers in it stay null until CreateDatabaseLists runs and
 * are null again after FreeGlobals, so code that uses a list must run between the two.
 */
#include "globals.h"

#include "errorcodes.h"
#include "failure.h"

namespace orv {

QString OpenPictureFilterText() {
    return QStringLiteral(
        "Alle Bilder|*.bmp;*.ico;*.emf;*.wmf;*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.eps;*.psd;*.pdd;*.psp;*.heic;*.heif;*.avif;*.webp;"
        "*.dng;*.cr2;*.cr3;*.crw;*.nef;*.nrw;*.arw;*.sr2;*.srf;*.orf;*.rw2;*.raf;*.pef;*.srw;*.rwl;*.3fr;*.erf;*.mrw;"
        "*.x3f;*.iiq"
        "|Windows-Bitmap (*.bmp)|*.bmp"
        "|Jpeg-Bilder (*.jpg; *.jpeg)|*.jpg;*.jpeg"
        "|Tiff-Bilder (*.tif; *.tiff)|*.tif;*.tiff"
        "|Png-Bilder (*.png)|*.png"
        "|Eps-Bilder (*.eps)|*.eps"
        "|Photoshop-Bild (*.psd; *.pdd)|*.psd;*.pdd"
        "|PaintshopPro-Bild (*.psp)|*.psp"
        "|HEIF-Bilder (*.heic; *.heif)|*.heic;*.heif"
        "|AVIF-Bilder (*.avif)|*.avif"
        "|WebP-Bilder (*.webp)|*.webp"
        "|Kamera-RAW-Bilder (*.dng; *.cr2; *.nef; *.arw ...)|*.dng;*.cr2;*.cr3;*.crw;*.nef;*.nrw;*.arw;*.sr2;*.srf;"
        "*.orf;*.rw2;*.raf;*.pef;*.srw;*.rwl;*.3fr;*.erf;*.mrw;*.x3f;*.iiq"
        "|Icons (*.ico)|*.ico"
        "|Metafiles (*.wmf)|*.wmf"
        "|erweiterte Metafiles (*.emf)|*.emf");
}

QString FilterToQt(const QString& delphiFilter) {
    const QStringList parts = delphiFilter.split('|');
    QStringList out;
    // Parts are taken in pairs, so a last description without patterns is dropped and an empty
    // filter gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        // Qt reads the patterns from the last parentheses of an entry; a
        // description that already lists them in parentheses is cut there.
        const qsizetype paren = desc.lastIndexOf(QStringLiteral(" ("));
        // "Tiff-Bilder (*.tif; *.tiff)" becomes "Tiff-Bilder" here, and the entry ends as
        // "Tiff-Bilder (*.tif *.tiff)".
        if (paren > 0 && desc.endsWith(')')) desc.truncate(paren);
        const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        out << desc + QStringLiteral(" (") + patterns + ')';
    }
    return out.join(QStringLiteral(";;"));
}

QString OpenPictureFilterQt() { return FilterToQt(OpenPictureFilterText()); }

GlobalState& Globals() {
    static GlobalState g;
    return g;
}

void CreateDatabaseLists() {
    GlobalState& g = Globals();
    // A repeated call destroys the old lists, so no pointer into them may be kept across it.
    g.Autorenliste = std::make_unique<QStringList>();
    g.Schluesselliste = std::make_unique<QStringList>();
    g.Kameraliste = std::make_unique<QStringList>();
    g.Herstellerliste = std::make_unique<QStringList>();
    g.Exportliste = std::make_unique<std::vector<TImageListe>>();
}

void FreeGlobals() {
    ProtectVoid({err::kFreeGlobals, kLayerUnit}, [] {
        GlobalState& g = Globals();
        g.Autorenliste.reset();
        g.Schluesselliste.reset();
        g.Exportliste.reset();
        g.Kameraliste.reset();
        g.Herstellerliste.reset();
    });
}

} // namespace orv
