#pragma once
// Test archives for keywords and searches: pictures written as plain rows
// (no pixel data), with the modules of the search created on the test's
// connection.
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvtest {

struct PicRow {
    QString Titel;
    QString Autor = QStringLiteral("Anna");
    long long Zeit = 1577923200; // 01.01.2000 00:00
    int Breite = 1600;
    int Hoehe = 1200;
    int Qualitaet = 0;
    QString Kamera = QStringLiteral("K100");
    QString Hersteller = QStringLiteral("Optik");
    bool MissingKamera = false;           // KAMERAID points at no row
    std::optional<orv::TTextureVector> Textur = std::nullopt; // none: TEXTURID -1
};

class SearchArchiveTest : public ArchiveTest {
protected:
    void SetUp() override;
    // Stores the rows of one picture; returns its BILDER.ID.
    int AddPic(const PicRow& row);
    int Count(const QString& sql, int bind = 0);
    static std::vector<int> Ids(const std::vector<orv::TImageListe>& list);
    orv::TdataSWort& SWort() { return *orv::Modules().SWort; }
    orv::Tdatasuche& Suche() { return *orv::Modules().Suche; }
    orv::Tdataimages& Images() { return *orv::Modules().Images; }
};

} // namespace orvtest
