// libFuzzer harness for the readers of a backup set beyond its tar parts:
// backup.ini, the three CSV files with the order of their trees, a picture's
// data file and the program texts. Every input goes through every reader.
// Any input must be read without crashing or hanging; a file that cannot be
// used fails with ESetFile and nothing else; whatever a reader gives is
// bounded by the input, and the tree order puts every restored row after its
// parent and accounts for every row exactly once.
#include "app/textcodec.h"
#include "backup/backupread.h"
#include "fuzzinput.h"

#include <QHash>

#include <cstddef>
#include <cstdint>

namespace {

using fuzz::Check;

void Header(const QByteArray& bytes) {
    try {
        const orv::TSetHeader h = orv::ReadSetHeader(orv::TBackupIni::Parse(bytes, false));
        Check(h.Bilder >= 0);
    } catch (const orv::ESetFile&) {
    }
}

void Tree(const std::vector<orv::TSetRow>& rows, bool refuseWordless) {
    std::vector<char> refused;
    if (refuseWordless)
        for (const orv::TSetRow& r : rows) refused.push_back(r.Wort == 0);
    // A small depth, so that short inputs reach the limit too.
    const orv::TSetTreeOrder order = orv::OrderSetTree(rows, refused, 3);
    QHash<int, int> byId; // the row an id stands for: the last one
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) byId.insert(rows[i].Id, i);
    std::vector<int> placedAt(rows.size(), -1);
    for (int k = 0; k < static_cast<int>(order.Order.size()); ++k) {
        const int i = order.Order[k];
        Check(placedAt[i] < 0);
        placedAt[i] = k;
        const auto parent = byId.constFind(rows[i].Parent);
        if (rows[i].Parent > 0 && parent != byId.cend()) Check(placedAt[*parent] >= 0 && placedAt[*parent] < k);
        if (!refused.empty()) Check(!refused[i]);
    }
    std::size_t out = 0;
    for (const orv::TSetTreeOrder::Refusal& r : order.Refused) {
        Check(!r.Rows.empty() && r.Below >= 0);
        for (int i : r.Rows) Check(placedAt[i] < 0);
        out += r.Rows.size() + static_cast<std::size_t>(r.Below);
    }
    Check(order.Order.size() + out == rows.size());
    for (int i : order.MissingParent) Check(placedAt[i] >= 0 && !byId.contains(rows[i].Parent));
}

void Csv(const QByteArray& bytes, bool escaped) {
    for (const orv::TSetCsv kind : {orv::TSetCsv::Woerter, orv::TSetCsv::Rubriken, orv::TSetCsv::Schlagworte}) {
        try {
            const std::vector<orv::TSetRow> rows = orv::ReadSetCsv(kind, bytes, escaped);
            Check(rows.size() <= static_cast<std::size_t>(bytes.size()) + 1);
            if (kind != orv::TSetCsv::Woerter) Tree(rows, kind == orv::TSetCsv::Schlagworte);
        } catch (const orv::ESetFile&) {
        }
    }
}

void Picture(const QByteArray& bytes, bool escaped) {
    try {
        const orv::TSetPicture p = orv::ReadSetPicture(bytes, escaped);
        Check(p.Schluessel.size() <= static_cast<std::size_t>(bytes.size()));
        Check(p.Rubrik >= -1);
        Check(!p.VisFile.contains(QLatin1Char('/')) && !p.VisFile.contains(QLatin1Char('\\')));
    } catch (const orv::ESetFile&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    Header(bytes);
    for (const bool escaped : {true, false}) {
        Csv(bytes, escaped);
        Picture(bytes, escaped);
    }
    const QString text = orv::DecodeText(bytes);
    orv::SetProgramProblem(QStringLiteral("1.vis"), text);
    return 0;
}
