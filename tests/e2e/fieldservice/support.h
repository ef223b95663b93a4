#pragma once
// What the field-service tests share: the image folders the demo's folder parameters name,
// mapped to a scratch folder; small pictures.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "harness.h"
#include "test_support.h"
#include "upload_body.h"

namespace fieldservice_test {

using namespace e2e;
namespace fs = std::filesystem;

// \\srv\imagens of the demo's parameters (CAMINHO_IMAGEM_SERVICO = \\srv\imagens\servico\ and the
// photo folders) on this machine.
inline fs::path imagens() {
    static const fs::path dir = fs::temp_directory_path() / ("ss-fieldservice-" + std::to_string(::getpid()));
    return dir;
}
inline std::string pathMap() { return "\\\\srv\\imagens=" + imagens().string(); }
inline fs::path servico() { return imagens() / "servico"; }

// The bytes of a (tiny) JPEG stream; `tag` makes pictures tell apart.
inline std::string jpeg(const std::string& tag) {
    return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF-" + tag + std::string("\xFF\xD9", 2);
}

using testsupport::base64;
using testsupport::contains;
using testsupport::entriesBelow;
using testsupport::filesBelow;
using testsupport::plantLink;
using testsupport::readFile;
using testsupport::writeFile;

// A field-service suite: one service for all its tests, with the demo's image share mapped; each
// test starts from its fixture rows and no image files.
class FieldServiceSuite : public ServiceSuite<FieldServiceSuite> {
protected:
    static void SetUpTestSuite() { startService({{"path-map", pathMap()}}); }
    static void TearDownTestSuite() {
        stopService(fixtures::kDrop);
        removeImages();
    }
    static void fresh(std::string_view rows) {
        run(fixtures::kDrop);
        run(rows);
        removeImages();
    }
    static void removeImages() {
        std::error_code ec;
        fs::remove_all(imagens(), ec);
    }
};

}  // namespace fieldservice_test
