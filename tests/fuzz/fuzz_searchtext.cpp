// libFuzzer harness for the split of a search text. Any text is split or
// refused in one pass; an accepted text is exactly its parts joined again.
#include "app/textcodec.h"
#include "db/suchtext.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = orv::DecodeText(fuzz::Bytes(data, size));
    std::vector<orv::TSuchTeil> teile;
    const QString refusal = orv::ZerlegeSuchtext(text, teile);
    fuzz::Check(refusal == orv::SuchtextFehler(text));
    if (!refusal.isEmpty()) {
        fuzz::Check(teile.empty());
        return 0;
    }
    fuzz::Check(text.size() <= orv::kMaxSuchZeichen && !teile.empty());
    QStringList parts;
    for (const orv::TSuchTeil& t : teile) {
        fuzz::Check(t.MitAnd ? t.Begriffe.size() > 1 : t.Begriffe.size() == 1);
        parts << t.Begriffe.join(QStringLiteral(" AND "));
    }
    fuzz::Check(parts.join(QStringLiteral(" OR ")) == text);
    return 0;
}
