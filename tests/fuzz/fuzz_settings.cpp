// libFuzzer harness for the settings-file reader: any file is read without
// crashing, and a value written into it reads back unchanged while every
// section already there stays.
#include "app/settings.h"
#include "fuzzinput.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orv::TIniFile ini(fuzz::WriteInput(QStringLiteral("orvsystem.ini"), fuzz::Bytes(data, size)));
    const QStringList sections = ini.ReadSections();
    // Each call reads the whole file: a few sections and keys are enough.
    for (const QString& section : sections.mid(0, 8)) {
        fuzz::Check(ini.SectionExists(section));
        for (const QString& key : ini.ReadSection(section).mid(0, 8)) {
            fuzz::Check(ini.ValueExists(section, key));
            ini.ReadString(section, key);
            ini.ReadInteger(section, key, 7);
            ini.ReadFloat(section, key, 0.5);
        }
    }
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Schluessel"), QStringLiteral("Wert"));
    fuzz::Check(ini.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Schluessel")) == QStringLiteral("Wert"));
    const QStringList after = ini.ReadSections();
    for (const QString& section : sections)
        fuzz::Check(std::any_of(after.cbegin(), after.cend(), [&](const QString& s) { return s.compare(section, Qt::CaseInsensitive) == 0; }));
    return 0;
}
