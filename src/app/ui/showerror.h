#pragma once
#include <QString>
#include <memory>

class QDialog;

namespace orv {

struct TSkin;

enum class MessageIcon { None, Error, Warning, Information, Question };

// Icon by code range: 1..0x3FFF error, 0x4000..0x7FFF warning,
// 0x8000..0xBFFF information, from 0xC000 question, 0 none.
MessageIcon IconForCode(int Code);

// Builds the message dialog for a code (caption, icon, text, one "&OK" button,
// laid out by the dialog's fixed proportions) without showing it.
std::unique_ptr<QDialog> BuildErrorDialog(int Code, const QString& Parameter, const TSkin* Skin);

// Shows the message dialog for Code, modal.
void ShowError(int Code, const QString& Parameter = {}, const TSkin* Skin = nullptr);

} // namespace orv
