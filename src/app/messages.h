#pragma once
#include <QString>

namespace orv {

// Line break inside message texts: LF followed by CR.
inline const QString kMsgBreak = QStringLiteral("\n\r");

// Caption "Fehler <code>" and the text of the message table with Parameter in
// place of "%s". Codes not in the table give the text of code 2.
void ErrorText(int Code, const QString& Parameter, QString& Caption, QString& Text);

} // namespace orv
