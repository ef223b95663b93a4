#pragma once
// What the field-service tests share: the image folders the demo's folder parameters name,
// mapped to a scratch folder; small pictures; file reading.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "harness.h"
#include "test_support.h"

namespace fieldservice_test {

using namespace frames_test;
namespace fs = std::filesystem;

// \\srv\imagens of the demo's parameters (CAMINHO_IMAGEM_SERVICO = \\srv\imagens\servico\ and the
// photo folders) on this machine.
inline fs::path imagens() {
    static const fs::path dir = fs::temp_directory_path() / ("ss-fieldservice-" + std::to_string(::getpid()));
    return dir;
}
inline std::string pathMap() { return "\\\\srv\\imagens=" + imagens().string(); }
inline fs::path servico() { return imagens() / "servico"; }

// The bytes of a (tiny) JPEG stream and its Base64; `tag` makes pictures tell apart.
inline std::string jpeg(const std::string& tag) {
    return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF-" + tag + std::string("\xFF\xD9", 2);
}
std::string base64(const std::string& bytes);

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
// Every regular file below `dir`, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& dir);
using testsupport::entriesBelow;

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace fieldservice_test
