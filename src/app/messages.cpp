/*
 * Maps an error code to the caption and German text of a message. ErrorText is the entry; it takes
 * the text from TableText and then puts the parameter in.
 */
#include "messages.h"

namespace orv {

namespace {
QString TableText(int code) {
    const QString& br = kMsgBreak;
    switch (code) {
    case 1:
        return QStringLiteral("Es ist ein unerwarteter Anwendungsfehler aufgetreten.") + br +
               QStringLiteral("Informationen über den Fehler wurden in der Datei \"orverror.log\"") + br +
               QStringLiteral("abgespeichert.");
    case 129:
        return QStringLiteral("Das angegebene Backupverzeichnis ist ungültig.") + br +
               QStringLiteral("Das Verzeichnis muss existieren und darf keine weiteren") + br +
               QStringLiteral("Daten enthalten.");
    case 130:
        return QStringLiteral("Die Backupbezeichnung darf nicht leer sein.");
    case 131:
        return QStringLiteral("Im ausgewählten Verzeichnis befinden sich keine Backupdaten.");
    case 160:
        return QStringLiteral("Die gewählte Suchanfrage ist zu allgemein. Zur erweiterten") + br +
               QStringLiteral("Suche muss entweder im Feld \"Titel\" oder im Feld \"Schlagworte\"") + br +
               QStringLiteral("ein Suchparameter eingegeben werden.");
    case 0x1111:
        return QStringLiteral("Die Liste der Bilddateien des Verzeichnisses \"%s\" konnte nicht") + br +
               QStringLiteral("erstellt werden.");
    case 0x1112:
        return QStringLiteral("Die Bilddatei \"%s\" konnte nicht") + br + QStringLiteral("geladen werden.");
    case 0x1113:
        return QStringLiteral("Die Bilddatei \"%s\" konnte nicht aus der Datenbank geladen werden.");
    // The caption still shows the unknown number, so the code is not lost.
    default:
        return QStringLiteral("Es ist ein unbekannter Fehler aufgetreten.");
    }
}
} // namespace

void ErrorText(int Code, const QString& Parameter, QString& Caption, QString& Text) {
    // The number is printed in decimal, also for codes written in hex here: 0x1112 appears as
    // "Fehler 4370".
    Caption = QStringLiteral("Fehler ") + QString::number(Code);
    Text = TableText(Code);
    // Only the first "%s" is replaced, and it is found before Parameter goes in, so a file name
    // that itself contains "%s" is left alone. Texts without a placeholder ignore Parameter.
    const qsizetype at = Text.indexOf(QStringLiteral("%s"));
    if (at >= 0) Text.replace(at, 2, Parameter);
}

} // namespace orv
