// Base64 decoding and picture re-encoding with the real codecs.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "server/server_methods.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace syncservice::server {
namespace {

using testsupport::readFile;

namespace fs = std::filesystem;

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock writes 4 characters per 3 input bytes plus a NUL. The +1 makes room for it,
    // and resize drops it: 4 bytes need 9, leaving 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(DecodeFile, DecodesStandardBase64) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {{"", ""}, {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"TW\r\nFu\n", "Man"}, {" TWFu TWFu ", "ManMan"},
                 {"AP8=", std::string("\x00\xFF", 2)}};
    // Padding is honoured. Blanks and CR/LF anywhere are skipped, as the " TWFu TWFu " and CRLF
    // cases show.
    for (const auto& c : cases) EXPECT_EQ(DecodeFile(c.text).bytes, c.bytes) << c.text;
}

TEST(DecodeFile, RoundTripsALargePicture) {
    std::mt19937 rng(7);
    std::string bytes(300'000, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text = base64(bytes);
    // Line breaks as Android's encoder writes them.
    for (std::size_t i = 76; i < text.size(); i += 77) text.insert(i, "\n");
    EXPECT_EQ(DecodeFile(text).bytes, bytes);
}

TEST(EncodeBase64, StandardAlphabetPaddedOneLine) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("M"), "TQ==");
    EXPECT_EQ(EncodeBase64(std::string("\x00\xFF\xFB", 3)), "AP/7");
    // Larger than one chunk of the encoder, not a multiple of 3: no line break, same as one block.
    std::mt19937 rng(11);
    // 3 × 2^18 + 1000 = 787432 bytes, one more than a multiple of 3, so the text ends in "==".
    std::string bytes(3 * (1 << 18) + 1000, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    const std::string text = EncodeBase64(bytes);
    // Equality with the one-block reference shows the encoder adds no line breaks between its
    // chunks.
    EXPECT_EQ(text, base64(bytes));
    EXPECT_EQ(DecodeFile(text).bytes, bytes);
}

TEST(DecodeFile, RefusesWhatIsNotBase64) {
    // Refused: a length that is not a multiple of 4, characters outside the standard alphabet
    // (including the URL-safe '-' and '_'), bad padding and a control byte.
    for (const char* bad : {"TWF", "TW!u", "TWFu-", "TWFu_", "TQ=", "T===", "TWFu\x01"})
        EXPECT_THROW(DecodeFile(bad), std::invalid_argument) << bad;
}

class Pictures : public testing::Test {
protected:

    // A 160x120 RGB picture with detail, so that the quality shows in the size.
    fs::path writeJpeg(const std::string& name, int quality) {
        const fs::path path = dir / name;
        testsupport::writeJpeg(path, 160, 120, 1, quality);
        return path;
    }

    fs::path writePng(const std::string& name) {
        const fs::path path = dir / name;
        testsupport::writePng(path, 32, 16);
        return path;
    }

    // Only the header is read, enough to learn the width and height without decoding.
    static std::pair<unsigned, unsigned> jpegSize(const fs::path& p) {
        const std::string data = readFile(p);
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&d, TRUE);
        std::pair<unsigned, unsigned> size{d.image_width, d.image_height};
        jpeg_destroy_decompress(&d);
        return size;
    }

    testsupport::ScratchDir scratch{"ss_rotinas"};
    fs::path dir = scratch.path();
};

TEST_F(Pictures, JpegIsReencodedAtTheGivenQuality) {
    const fs::path src = writeJpeg("foto.jpg", 98);
    ComprimirImagem(20, src.string(), (dir / "q20.jpg").string());
    // A negative quality gives the same bytes as its absolute value.
    ComprimirImagem(-20, src.string(), (dir / "q20neg.jpg").string());
    ComprimirImagem(90, src.string(), (dir / "q90.jpg").string());
    const auto q20 = readFile(dir / "q20.jpg"), q90 = readFile(dir / "q90.jpg");
    EXPECT_EQ(jpegSize(dir / "q20.jpg"), (std::pair<unsigned, unsigned>{160, 120}));
    EXPECT_LT(q20.size(), q90.size());
    // Even quality 90 is smaller than the quality-98 source, so the output is a fresh encoding
    // rather than a copy.
    EXPECT_LT(q90.size(), fs::file_size(src));
    EXPECT_EQ(readFile(dir / "q20neg.jpg"), q20);  // the absolute value counts
    // A successful call leaves no ".tmp" file beside the output.
    EXPECT_FALSE(fs::exists(dir / "q20.jpg.tmp"));
}

TEST_F(Pictures, PngAnywhereInThePathIsCheckedAndCopied) {
    // ".png" anywhere in the path, in any case, makes the input a PNG. That holds in a folder name
    // and before a further suffix, and the PNG is copied byte for byte.
    for (const char* name : {"foto.png", "FOTO.PNG", "pasta.Png/foto.jpg", "x.png.bak"}) {
        const fs::path src = writePng(name);
        const fs::path dst = dir / "copia";
        ComprimirImagem(10, src.string(), dst.string());
        EXPECT_EQ(readFile(dst), readFile(src)) << name;
    }
}

TEST_F(Pictures, WrongOrDamagedPicturesAreErrors) {
    const fs::path jpeg = writeJpeg("foto.jpg", 80);
    fs::copy_file(jpeg, dir / "jpeg_named.png");
    // The content must match the kind chosen from the name. A JPEG named .png and a PNG named .jpg
    // both throw.
    EXPECT_THROW(ComprimirImagem(50, (dir / "jpeg_named.png").string(), (dir / "o1").string()), std::runtime_error);
    const fs::path png = writePng("imagem.png");
    fs::copy_file(png, dir / "png_named.jpg");
    EXPECT_THROW(ComprimirImagem(50, (dir / "png_named.jpg").string(), (dir / "o2").string()), std::runtime_error);
    const std::string pngBytes = readFile(png);
    // Half a PNG is refused, as are an empty file, a missing input and an output whose folder does
    // not exist.
    std::ofstream(dir / "cortada.png", std::ios::binary) << pngBytes.substr(0, pngBytes.size() / 2);
    EXPECT_THROW(ComprimirImagem(50, (dir / "cortada.png").string(), (dir / "o3").string()), std::runtime_error);
    std::ofstream(dir / "vazia.jpg", std::ios::binary) << "";
    EXPECT_THROW(ComprimirImagem(50, (dir / "vazia.jpg").string(), (dir / "o4").string()), std::runtime_error);
    EXPECT_THROW(ComprimirImagem(50, (dir / "falta.jpg").string(), (dir / "o5").string()), std::runtime_error);
    EXPECT_THROW(ComprimirImagem(50, jpeg.string(), (dir / "sem_pasta" / "o6").string()), std::runtime_error);
    // No output file remains after any of these failures.
    for (const char* out : {"o1", "o2", "o3", "o4", "o5"}) EXPECT_FALSE(fs::exists(dir / out)) << out;
}

}  // namespace
}  // namespace syncservice::server
