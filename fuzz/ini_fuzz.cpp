// Fuzz target: the configuration file reader, the key lookup by deciphered names, and the
// cipher's reading side. Invariants: an unchanged file is written back byte for byte; every
// listed key can be read; a write is read back and leaves the other sections' keys as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/crypt.h"
#include "host/dm_dados.h"
#include "host/ini_file.h"

using namespace syncservice::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const Crypt crypt{std::string(builtInCipherKey())};

    auto ini = IniFile::parse(text);
    if (ini.text() != text) std::abort();
    for (const auto& section : ini.sectionNames()) {
        for (const auto& key : ini.keyNames(section))
            if (!ini.find(section, key)) std::abort();
        try {
            (void)crypt("D", section);
        } catch (const CryptConversionError&) {
        }
    }
    std::string value, section, key;
    for (const char* name : {"USUARIO", "PASS", "SERVER"}) {
        if (F_CarregaPexal(ini, crypt, name, value, section, key)) {
            try {
                (void)crypt("D", value);
            } catch (const CryptConversionError&) {
            }
        }
    }

    const auto before = ini.keyNames("OUTRA");
    ini.writeString("SINCRONISMO", "PORTA_SINCRONISMO", "211");
    ini.eraseSection("CONEXAO_SYNC");
    const auto again = IniFile::parse(ini.text());
    if (again.readString("SINCRONISMO", "PORTA_SINCRONISMO") != "211") std::abort();
    if (again.sectionExists("CONEXAO_SYNC")) std::abort();
    if (again.keyNames("OUTRA") != before) std::abort();
    return 0;
}
