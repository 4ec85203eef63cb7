#pragma once
// Process-wide state created by Uglobal's Init and freed with the main window.
#include "records.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <vector>

namespace orv {

// The filter of the open-picture dialog in its "description|patterns|..." form.
QString OpenPictureFilterText();
// The same filter in Qt's syntax ("Alle Bilder (*.bmp *.ico ...);;Windows-Bitmap (*.bmp);;...").
QString OpenPictureFilterQt();
// Converts any "description|patterns|description|patterns" filter to Qt's syntax.
QString FilterToQt(const QString& delphiFilter);

struct GlobalState {
    // The following exist only with database functions.
    std::unique_ptr<QStringList> Autorenliste;
    std::unique_ptr<QStringList> Schluesselliste;
    std::unique_ptr<QStringList> Kameraliste;
    std::unique_ptr<QStringList> Herstellerliste;
    // The export list holds its own copies of the rows: the picture list is
    // refilled (and its rows freed) whenever another node is chosen.
    std::unique_ptr<std::vector<TImageListe>> Exportliste;
    QDateTime MinDatum, MaxDatum;
    double MinGroesse = 0.0, MaxGroesse = 0.0;
};

GlobalState& Globals();

// Creates the database-only lists, empty.
void CreateDatabaseLists();
// Frees the lists (called when the main window is destroyed); failures are logged with 3001.
void FreeGlobals();

} // namespace orv
