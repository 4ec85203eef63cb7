#pragma once
#include <QString>

namespace orv {

// Line break inside message texts: LF followed by CR.
inline const QString kMsgBreak = QStringLiteral("\n\r");

// Caption "Fehler <code>" and the text of the message table with Parameter in
// place of "%s". Codes not in the table give the text of code 2.
void ErrorText(int Code, const QString& Parameter, QString& Caption, QString& Text);

// A warning with the reason the archive gave below it, after a blank line;
// the warning alone when there is no reason.
inline QString WithReason(const QString& text, const QString& reason) {
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}

} // namespace orv
