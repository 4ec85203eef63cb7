// Picture-record commands: add one picture file to the archive, show a stored
// picture's record, delete a picture.
#include "orvctl.h"

#include "app/filenames.h"
#include "app/options.h"
#include "app/records.h"
#include "db/dataimages.h"
#include "db/datahaupt.h"
#include "db/firebird/fbclient.h"
#include "imaging/imagerecord.h"
#include "import/addpicturefile.h"

#include <QFileInfo>
#include <memory>

// Prepares the file, stores it under the category and prints the new id as "ID=...". Exit code 2
// stands for wrong arguments, 1 for a file that was refused or couldn't be stored.
ORVCTL_COMMAND("add", "add FILE --category ID [--link] [--author NAME] [--exif-date]  store one picture (or with --link only "
                      "its path) under the category, dated by the file's time or the camera's capture date") {
    // Options are taken out of this copy, so exactly one argument, the file, has to remain. A
    // misspelt option stays in the list and leads to the usage text.
    QStringList a = args;
    const bool link = orvctl::TakeFlag(a, QStringLiteral("--link"));
    const orv::TImportDate date =
        orvctl::TakeFlag(a, QStringLiteral("--exif-date")) ? orv::TImportDate::Exif : orv::TImportDate::FileTime;
    const QString category = orvctl::TakeOption(a, QStringLiteral("--category"));
    // Without --author the default author from the options is used.
    const QString author = orvctl::TakeOption(a, QStringLiteral("--author"), orv::Optionen().AutorVorgabe);
    int rubrik = 0;
    if (a.size() != 1 || !orvctl::ParseInt(category, rubrik)) {
        orvctl::err() << "usage: orvctl add FILE --category ID [--link] [--author NAME] [--exif-date]\n";
        return 2;
    }
    const QFileInfo file(a[0]);
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        // The same checks and steps as a picture of the import: a file the
        // import refuses (empty, damaged, not a picture) is refused here too.
        const QString path = file.absoluteFilePath();
        // Filled by PreparePictureFile and then read and completed by StorePreparedFile, so it
        // must live until the id is printed.
        auto prepared = std::make_unique<orv::TPreparedFile>();
        // Must run before the store call, whose date argument uses prepared->Aufnahme. No result
        // is checked here: a file that can't be used shows up as a nonzero result of
        // StorePreparedFile, with the text in reason.
        orv::PreparePictureFile(path, *prepared);
        QString reason;
        if (orv::StorePreparedFile(archive.Images(), *prepared, author, rubrik, orv::ImportDatum(path, date, prepared->Aufnahme),
                                   orv::ImportTitel(path, false), !link, orv::TAddPictureCaller::SingleAdd, &reason) != 0) {
            orvctl::err() << "orvctl: " << orv::DisplayFileName(path) << ": " << reason << "\n";
            return 1;
        }
        // The record carries its id once the store has succeeded, so it is read after the check
        // above.
        const orv::orv_Image& record = prepared->Record;
        orvctl::out() << "ID=" << record.ID << "\n";
        return 0;
    });
}

// Reads the record, the picture information and the texture vector first and prints them
// afterwards as Name=Value lines. The messages for a missing picture, a failed load and an
// unreadable vector are kept apart, all with exit code 1.
ORVCTL_COMMAND("show", "show ID                the stored record of a picture: image ids, format, picture information, texture vector") {
    int id = 0;
    if (args.size() != 1 || !orvctl::ParseInt(args[0], id)) {
        orvctl::err() << "usage: orvctl show ID\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::Tdataimages& images = archive.Images();
        // A negative format means there is no picture with this id. Asking first separates an
        // unknown id from a record that exists but fails to load.
        if (images.Read().LoadFormat(id) < 0) {
            orvctl::err() << "orvctl: Bild " << id << " gibt es nicht\n";
            return 1;
        }
        // The record is a part of picture, and the preview size below is read from picture itself,
        // so both are needed until the output is done.
        orv::TImageRecord picture;
        orv::orv_Image& record = picture.Record;
        if (images.Read().LoadImageRecord(record, id) != 0) {
            orvctl::err() << "orvctl: Bild " << id << " kann nicht geladen werden (Fehlerprotokoll)\n";
            return 1;
        }
        orv::tinfos info;
        images.Read().LoadImageDetails(id, info);
        orv::TTextureVector tex{};
        if (images.Read().ReadTextureVector(id, tex) != 0) {
            orvctl::err() << "orvctl: der Texturvektor von Bild " << id << " kann nicht gelesen werden\n";
            return 1;
        }
        // Output starts after the last check, so a failed command leaves standard output empty.
        // The three IMAGEID lines print the state fields of the record, and the preview size comes
        // from the loaded picture, while Breite and Hoehe come from the stored information.
        QTextStream& o = orvctl::out();
        o << "ID=" << record.ID << "\n"
          << "OIMAGEID=" << record.OrgState << "\n"
          << "HIMAGEID=" << record.VorschauState << "\n"
          << "TIMAGEID=" << record.ThumbState << "\n"
          << "FORMAT=" << record.Format << "\n"
          << "Vorschau=" << picture.Vorschau.Width() << "x" << picture.Vorschau.Height() << "\n"
          << "Breite=" << info.Breite << "\n"
          << "Hoehe=" << info.Hoehe << "\n"
          << "HDpi=" << info.HDpi << "\n"
          << "VDpi=" << info.VDpi << "\n"
          << "Bittiefe=" << info.Bittiefe << "\n"
          << "Hersteller=" << info.Hersteller << "\n"
          << "Kamera=" << info.Kamera << "\n"
          << "Blende=" << info.Blende << "\n"
          << "Abstand=" << info.Abstand << "\n"
          << "Blitz=" << info.Blitz << "\n"
          << "Brennweite=" << info.Brennweite << "\n"
          << "BZeit=" << info.BZeit << "\n"
          << "Messmodus=" << info.Messmodus << "\n"
          << "Titel=" << info.Titel << "\n"
          << "Autor=" << info.Autor << "\n"
          << "Kommentar=" << info.Kommentar << "\n"
          << "WhitePoint=" << info.WhitePoint << "\n"
          << "Exposureprogram=" << info.Exposureprogram << "\n"
          << "Isospeed=" << info.Isospeed << "\n"
          << "Lightsource=" << info.Lightsource << "\n"
          << "Flashenergy=" << info.Flashenergy << "\n"
          << "Qualitaet=" << info.Qualitaet << "\n"
          << "Status=" << info.Status << "\n"
          << "Favorit=" << (info.Favorit ? 1 : 0) << "\n";
        // Numbered from 1 with two digits: k = 0 prints TEX01 and k = 31 prints TEX32, so the
        // names also sort in vector order.
        for (int k = 0; k < 32; ++k)
            o << QStringLiteral("TEX%1=").arg(k + 1, 2, 10, QLatin1Char('0')) << tex[static_cast<std::size_t>(k)]
              << "\n";
        return 0;
    });
}

// Looks the picture up before and after the deletion. The first lookup catches an unknown id, the
// second decides whether the command succeeded.
ORVCTL_COMMAND("delete", "delete ID              delete a picture with its stored pictures and empty date nodes") {
    int id = 0;
    if (args.size() != 1 || !orvctl::ParseInt(args[0], id)) {
        orvctl::err() << "usage: orvctl delete ID\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::Tdataimages& images = archive.Images();
        if (images.Read().LoadFormat(id) < 0) {
            orvctl::err() << "orvctl: Bild " << id << " gibt es nicht\n";
            return 1;
        }
        // The call hands no result back here, so success is judged by the lookup that follows: a
        // format of 0 or more means the picture is still there.
        images.Edit().DeleteImage(id);
        if (images.Read().LoadFormat(id) >= 0) {
            orvctl::err() << "orvctl: Bild " << id << " konnte nicht gelöscht werden (Fehlerprotokoll)\n";
            return 1;
        }
        orvctl::out() << "Bild " << id << " gelöscht\n";
        return 0;
    });
}
