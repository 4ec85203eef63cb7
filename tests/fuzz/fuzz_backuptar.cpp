// libFuzzer harness for the tar reader of the restore: the input is the one
// part of a backup set; it is scanned (resynchronising behind damaged
// headers) and every indexed entry read back, within and past its size.
#include "backup/backuptar.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool index = [] {
        fuzz::WriteInput(QStringLiteral("backup.ini"), "[FILES]\r\nANZAHL=1\r\nFILE0=backup1.tar\r\n");
        return true;
    }();
    (void)index;
    fuzz::WriteInput(QStringLiteral("backup1.tar"), fuzz::Bytes(data, size));
    orv::TBackupTar tar;
    tar.OpenForRead(fuzz::Folder(), QStringLiteral("backup"));
    fuzz::Check(tar.PartCount() == 1);
    // Every listed entry can be read, unless its name is no UTF-8 text (then
    // no QString names it); its bytes lie within the part.
    for (const QString& name : tar.EntryNames()) {
        const std::optional<QByteArray> bytes = tar.ReadEntry(name, static_cast<std::int64_t>(size));
        fuzz::Check(bytes.has_value() == tar.HasEntry(name));
        fuzz::Check(bytes.has_value() || name.contains(QChar::ReplacementCharacter));
        if (!bytes) continue;
        fuzz::Check(bytes->size() < static_cast<qsizetype>(size) && bytes->size() == tar.EntrySize(name));
        fuzz::Check(tar.ReadEntryStart(name, 8) == bytes->left(8));
        // One byte below its size, the entry is refused.
        if (!bytes->isEmpty()) {
            bool refused = false;
            try {
                tar.ReadEntry(name, bytes->size() - 1);
            } catch (const std::runtime_error&) {
                refused = true;
            }
            fuzz::Check(refused);
        }
    }
    return 0;
}
