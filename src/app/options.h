#pragma once
#include <QColor>
#include <QString>
#include <cstdint>

namespace orv {

struct TOptionen {
    QColor Farbe1{218, 222, 250};
    QColor Farbe2{161, 170, 227};
    QColor Farbe3{42, 50, 105};
    int ErstesThumb = 0;
    int ThumbZeilen = 5;
    int ThumbSpalten = 0; // set by the main window
    int ThumbBreite = 0;  // set by the main window
    bool Maximieren = true;
    int Dateimodus = 1;
    QString AutorVorgabe = QStringLiteral("<autor>");
    QString TitelVorgabe = QStringLiteral("<titel>");
    std::uint8_t JpegQualitaet = 50;
};

// The process-wide options record.
TOptionen& Optionen();

// Resets the options to their defaults (the record always starts from them).
void LoadOptionen();

} // namespace orv
