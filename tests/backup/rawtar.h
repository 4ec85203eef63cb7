#pragma once
// Tar entries as any writer (or an attacker) may have made them: any name,
// any type flag, a link target; the checksum made valid.
#include "backup/backuptar.h"

#include <QByteArray>
#include <cstring>

namespace backuptest {

// Makes the checksum of the header block at h match its bytes again.
inline void SealHeader(char* h) {
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(h[i]);
    const QByteArray chk = QByteArray::number(sum, 8).rightJustified(6, ' ') + ' ' + '\0';
    std::memcpy(h + 148, chk.constData(), 8);
}

inline QByteArray RawEntry(const QByteArray& name, char type, const QByteArray& data, const QByteArray& link = {}) {
    QByteArray h = orv::tar::MakeHeader("x", data.size(), 0);
    std::memset(h.data(), 0, 100);
    std::memcpy(h.data(), name.constData(), static_cast<std::size_t>(std::min<qsizetype>(name.size(), 100)));
    h[156] = type;
    std::memcpy(h.data() + 157, link.constData(), static_cast<std::size_t>(link.size()));
    SealHeader(h.data());
    return h + data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

} // namespace backuptest
