#pragma once
// File names are bytes on Linux; Qt holds them as UTF-8 text. A name that is
// not valid UTF-8 (copied from an old camera card or a Windows share) comes
// back from Qt with replacement characters and no longer reaches its file.
#include <QString>

namespace orv {

// True when path names such a file: it carries a replacement character and
// nothing exists under the bytes Qt would use for it.
bool LostFileName(const QString& path);

// Why such a file is refused.
QString LostFileNameText();

} // namespace orv
