// The picture pipeline with the real codecs and a real folder: operator folders under
// Imagem_Mobile, copies through path-map, the error line of a bad picture, the cache and the
// per-folder lock; the pixel limit, the scan limit and the decode slots.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "picture_fixtures.h"
#include "server/pictures.h"
#include "server/remote.h"
#include "server/server_methods.h"
#include "test_support.h"

namespace syncservice::server {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeJpeg;
using testsupport::writePng;

// A JPEG in memory: RGB or grey, baseline or progressive, chroma subsampled as libjpeg's defaults.
std::string encodeJpeg(unsigned width, unsigned height, int components, bool progressive, unsigned seed) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // jpeg_std_error's default error handler ends the process on a codec error, so this helper
    // suits only valid input.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer with malloc and grows it. It is copied at the end
    // and then released with std::free.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    // TRUE forces baseline quantisation tables. jpeg_simple_progression then switches to a
    // progressive scan script.
    jpeg_set_quality(&c, 92, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One row holds width × components samples, for example 160 × 3 = 480 bytes for the colour
    // case.
    std::vector<unsigned char> row(width * static_cast<unsigned>(components));
    std::mt19937 rng(seed);
    while (c.next_scanline < c.image_height) {
        // Each sample is x·3 plus the row number plus 0–15 of noise, wrapped into a byte. For x =
        // 10 on row 2 with noise 5 that gives 37. The fixed seed makes the bytes repeat between
        // runs, and the detail makes quality show in size.
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<unsigned char>(x * 3 + c.next_scanline + (rng() & 15));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied into the string before the libjpeg buffer is freed.
    std::string out(reinterpret_cast<const char*>(mem), size);
    std::free(mem);
    return out;
}

// What plain libjpeg makes of a JPEG decoded at full size and encoded with its defaults at
// quality 30: the copy a download must send.
std::string libjpegQuality30(const std::string& data) {
    jpeg_decompress_struct d{};
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    // Decoder and encoder share one error manager. It has no state the test reads, so one is
    // enough.
    c.err = &err;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    // The encoder takes its size, component count and colour space from the decoder's output. A
    // grey input therefore stays a grey output.
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = d.output_components;
    c.in_color_space = d.out_color_space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 30, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(d.output_width * static_cast<unsigned>(d.output_components));
    // Each row is read into the buffer and written straight out from it, so the whole image is
    // never held.
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_finish_decompress(&d);
    jpeg_destroy_compress(&c);
    jpeg_destroy_decompress(&d);
    std::string out(reinterpret_cast<const char*>(mem), size);
    std::free(mem);
    return out;
}

TEST(PictureCodecs, OrdinaryJpegsAreReencodedAsPlainLibjpegDoesAtQuality30) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"baseline colour", encodeJpeg(160, 120, 3, false, 1)},
        {"baseline grey", encodeJpeg(77, 51, 1, false, 2)},
        {"progressive colour", encodeJpeg(203, 97, 3, true, 3)},
        {"flat progressive, made by hand", testsupport::progressiveJpeg(64, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pipeline's copy must match the reference byte for byte. Any change in the encoder
        // settings or the decode path shows up here.
        const std::string copy = compressPicture(30, c.bytes, false, c.what);
        EXPECT_EQ(copy, libjpegQuality30(c.bytes));
        EXPECT_NO_THROW(checkJpegPicture(c.bytes, c.what));
    }
}

TEST(PictureCodecs, PngsAreCheckedRowByRowAndKeptAsTheyAre) {
    testsupport::ScratchDir scratch{"ss_png_rows"};
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const fs::path file = scratch.path() / (interlaced ? "i.png" : "p.png");
        testsupport::writeBilevelPng(file, 333, 77, interlaced);
        const std::string bytes = readFile(file);
        // A PNG is only checked. The bytes returned are the input as it was.
        EXPECT_EQ(compressPicture(30, bytes, true, "p"), bytes);

        // A flipped bit inside the image data: its chunk's checksum fails.
        std::string damaged = bytes;
        const auto idat = damaged.find("IDAT");
        ASSERT_NE(idat, std::string::npos);
        // idat points at the chunk type. Its 4-byte data starts at idat + 4, so idat + 6 lands
        // inside the image data, and the stored CRC no longer matches.
        damaged[idat + 6] ^= 0x10;
        EXPECT_THROW(compressPicture(30, damaged, true, "p"), std::runtime_error);
        // Cut before its end.
        EXPECT_THROW(compressPicture(30, bytes.substr(0, bytes.size() - 20), true, "p"), std::runtime_error);
    }
    // JPEG bytes handed in as a PNG are refused rather than passed through.
    EXPECT_THROW(compressPicture(30, encodeJpeg(8, 8, 3, false, 1), true, "p"), std::runtime_error);
}

TEST(PictureCodecs, PicturesPastThePixelLimitAreRefusedFromTheirHeader) {
    testsupport::ScratchDir scratch{"ss_pixel_limit"};
    testsupport::writeBilevelPng(scratch.path() / "small.png", 24, 12);
    testsupport::writeBilevelPng(scratch.path() / "huge.png", 10000, 10000);
    const std::string smallPng = readFile(scratch.path() / "small.png");
    const std::string hugePng = readFile(scratch.path() / "huge.png");
    const std::string smallJpeg = encodeJpeg(160, 120, 3, false, 4);
    const std::string hugeJpeg = testsupport::progressiveJpeg(10000, 10000);
    // The huge pictures are small files. A refusal must therefore come from the header's width and
    // height, not from the size on disk.
    EXPECT_LT(hugePng.size(), 20000u);
    EXPECT_LT(hugeJpeg.size(), 600000u);

    // The limit is inclusive. 24 × 12 = 288 passes at 288 and fails at 287. 160 × 120 = 19200
    // passes at 19200. 10000 × 10000 passes at exactly 100'000'000. The default shows as 25000000
    // in the refusal text.
    const struct {
        const char* name;
        const std::string& bytes;
        bool png;
        std::uint64_t limit;
        const char* refusal;  // nullptr: decoded
    } cases[] = {
        {"small.png", smallPng, true, 288, nullptr},
        {"small.png", smallPng, true, 287, "picture too large: small.png (24 x 12 pixels, more than 287)"},
        {"huge.png", hugePng, true, kDefaultPictureMaxPixels,
         "picture too large: huge.png (10000 x 10000 pixels, more than 25000000)"},
        {"huge.png", hugePng, true, 100'000'000, nullptr},
        {"small.jpg", smallJpeg, false, 19200, nullptr},
        {"small.jpg", smallJpeg, false, 19199, "picture too large: small.jpg (160 x 120 pixels, more than 19199)"},
        {"huge.jpg", hugeJpeg, false, kDefaultPictureMaxPixels,
         "picture too large: huge.jpg (10000 x 10000 pixels, more than 25000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        // A JPEG must be refused by both compressPicture and checkJpegPicture. A PNG goes only
        // through compressPicture.
        std::vector<std::function<void()>> decoders = {[&] { compressPicture(30, c.bytes, c.png, c.name, c.limit); }};
        if (!c.png) decoders.push_back([&] { checkJpegPicture(c.bytes, c.name, c.limit); });
        for (const auto& decode : decoders) {
            if (!c.refusal) {
                EXPECT_NO_THROW(decode());
                continue;
            }
            try {
                decode();
                ADD_FAILURE() << "decoded";
            } catch (const PictureTooLarge& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
        }
    }
}

TEST(PictureCodecs, AJpegOfMoreScansThanAnyEncoderWritesIsRefused) {
    for (int scans : {1, 500, 501, 5000}) {
        SCOPED_TRACE(scans);
        const std::string bytes = testsupport::progressiveJpeg(64, 48, 3, scans);
        if (scans <= 500) {
            // Extra scans do not change the image. 500 scans re-encode to the same bytes as the
            // default fixture, while 501 is already refused.
            EXPECT_EQ(compressPicture(30, bytes, false, "s.jpg"), libjpegQuality30(testsupport::progressiveJpeg(64, 48)));
            EXPECT_NO_THROW(checkJpegPicture(bytes, "s.jpg"));
            continue;
        }
        // Unary + turns each captureless lambda into a plain function pointer, so the braced list
        // has one element type.
        for (auto decode : {+[](const std::string& b) { compressPicture(30, b, false, "s.jpg"); },
                            +[](const std::string& b) { checkJpegPicture(b, "s.jpg"); }}) {
            try {
                decode(bytes);
                ADD_FAILURE() << "decoded";
            } catch (const std::runtime_error& e) {
                // The check looks only for the phrase inside the message, so the rest of the text
                // can carry the name.
                EXPECT_NE(std::string(e.what()).find("more than 500 scans"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Slots, AtMostTheirCountAreHeldAndAFreedSlotLetsOneWaiterIn) {
    for (std::size_t count : {1u, 2u, 3u}) {
        SCOPED_TRACE(count);
        Slots slots(count);
        std::vector<Slots::Slot> held;
        // Every slot is taken and kept in held. A Slot releases its place when destroyed.
        for (std::size_t i = 0; i < count; ++i) held.push_back(slots.take());
        std::atomic<int> entered{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i) waiters.emplace_back([&] {
            auto slot = slots.take();
            ++entered;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        // 150 ms gives both waiters time to block. Neither may enter while all slots are held.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(entered.load(), 0) << "every slot is held";
        // Destroying one Slot frees one place. Exactly one waiter must get in.
        held.pop_back();
        EXPECT_TRUE(testsupport::eventually([&] { return entered.load() == 1; }));
        // The first waiter sleeps 300 ms inside, so after 100 ms more its slot is still held and
        // the count must stay at 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(entered.load(), 1) << "one freed slot lets one waiter in";
        // Releasing the rest lets the second waiter in. Both then finish and are joined.
        held.clear();
        for (auto& t : waiters) t.join();
        EXPECT_EQ(entered.load(), 2);

        // Many takers at once never hold more than the count.
        std::atomic<int> inside{0}, most{0};
        std::vector<std::thread> takers;
        for (int t = 0; t < 8; ++t) takers.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                auto slot = slots.take();
                const int now = ++inside;
                int seen = most.load();
                // The compare-exchange loop raises most only while the current count is larger. A
                // failed exchange reloads seen, so the peak survives concurrent updates.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --inside;
            }
        });
        for (auto& t : takers) t.join();
        // The peak occupancy seen by 8 threads × 30 takes must never exceed the slot count.
        EXPECT_LE(most.load(), static_cast<int>(count));
        EXPECT_GE(most.load(), 1);
    }
}

class PicturePipeline : public testing::Test {
protected:
    testsupport::ScratchDir scratch{"ss_pictures"};
    fs::path base = scratch.path() / "base";
    fs::path erp = scratch.path() / "erp";  // the ERP's picture share, mapped from \\srv\fotos
    // The store writes under base and maps the share \\srv\fotos onto the erp folder. Its third
    // argument is the cache bound in bytes: 1 << 20 here, 4000 and 0 in the cache test.
    PictureStore store{base, PathMap::parse(R"(\\srv\fotos=)" + erp.string()), 1 << 20};
    std::vector<std::string> log;
    // The logger collects each line, so a test can count and read what a download reported.
    std::function<void(const std::string&)> logger = [this](const std::string& line) { log.push_back(line); };
};

TEST_F(PicturePipeline, HostileOperatorCodesAreRefusedAndTouchNothing) {
    fs::create_directories(base / "Imagem_Mobile" / "7");
    std::ofstream(base / "Imagem_Mobile" / "7" / "keep.jpg") << "x";
    std::ofstream(base / "keep.txt") << "x";
    for (const char* code : {"", ".", "..", "../..", "7/..", "7\\..", "/etc", "a b", "7;rm", "%2e%2e", "7\n",
                             "1234567890123456789012345678901234567890X"}) {
        // Refused codes include empty and dot names, climbs with '/' or '\', an absolute path, a
        // blank, ';', a percent escape, a newline and a 41-character code. Both prepare and the
        // static check throw ParamError.
        EXPECT_THROW(store.prepare(code), ParamError) << code;
        EXPECT_THROW(PictureStore::checkOperator(code), ParamError) << code;
    }
    // Refusal happens before any file is touched, inside or beside Imagem_Mobile.
    EXPECT_TRUE(fs::exists(base / "Imagem_Mobile" / "7" / "keep.jpg"));
    EXPECT_TRUE(fs::exists(base / "keep.txt"));
    // Digits, leading zeros, letters, '_' and '-' are accepted.
    for (const char* code : {"7", "0012", "abc_D-9"}) EXPECT_NO_THROW(PictureStore::checkOperator(code)) << code;
}

TEST_F(PicturePipeline, PrepareEmptiesTheFolderOfFilesAndCreatesIt) {
    const fs::path folder = base / "Imagem_Mobile" / "12";
    {
        // prepare returns a handle whose path() is base/Imagem_Mobile/<code>. It creates the
        // folder and any missing parents.
        auto held = store.prepare("12");  // missing: created with its parents
        EXPECT_EQ(held.path(), folder);
        EXPECT_TRUE(fs::is_directory(folder));
    }
    std::ofstream(folder / "old.jpg") << "old";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "inner.jpg") << "inner";
    std::ofstream(base / "Imagem_Mobile" / "other.jpg") << "other";
    { auto held = store.prepare("12"); }
    EXPECT_FALSE(fs::exists(folder / "old.jpg"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "inner.jpg"));  // only files directly inside
    EXPECT_TRUE(fs::exists(base / "Imagem_Mobile" / "other.jpg"));
}

TEST_F(PicturePipeline, AnOperatorFolderThatIsALinkIsRefusedAndItsTargetKept) {
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious.txt") << "keep";
    fs::create_directories(base / "Imagem_Mobile");
    fs::create_directory_symlink(outside, base / "Imagem_Mobile" / "5");
    // A symbolic link in place of the operator folder is refused with runtime_error. Nothing in
    // the link's target is deleted.
    EXPECT_THROW(store.prepare("5"), std::runtime_error);
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST_F(PicturePipeline, PicturesAreCompressedCopiedAndEncoded) {
    writeJpeg(erp / "prod" / "a.jpg", 120, 90, 1, 95);
    writePng(erp / "prod" / "b.PNG", 24, 12);
    auto folder = store.prepare("3");

    // picture() maps the ERP path, writes a compressed copy under the source's file name, and
    // returns that copy as base64 text.
    const std::string jpeg = folder.picture(R"(\\srv\fotos\prod\a.jpg)", logger);
    const std::string copy = readFile(folder.path() / "a.jpg");
    EXPECT_EQ(DecodeFile(jpeg).bytes, copy);
    EXPECT_LT(copy.size(), fs::file_size(erp / "prod" / "a.jpg"));
    // The same bytes the stand-alone routine writes at quality 30.
    ComprimirImagem(30, (erp / "prod" / "a.jpg").string(), (scratch.path() / "q30.jpg").string());
    EXPECT_EQ(copy, readFile(scratch.path() / "q30.jpg"));
    // The base64 text is a single line, with no CR or LF.
    EXPECT_EQ(jpeg.find_first_of("\r\n"), std::string::npos);

    // The share name matches in any case. The PNG copy keeps its name b.PNG and its exact bytes.
    const std::string png = folder.picture(R"(\\SRV\Fotos\prod\b.PNG)", logger);
    EXPECT_EQ(DecodeFile(png).bytes, readFile(erp / "prod" / "b.PNG"));  // lossless: unchanged
    EXPECT_TRUE(fs::exists(folder.path() / "b.PNG"));
    // A successful download logs nothing.
    EXPECT_TRUE(log.empty());
}

TEST_F(PicturePipeline, MissingUnmappedAndBadPictures) {
    writeJpeg(erp / "ok.jpg", 40, 30, 2, 90);
    std::ofstream(erp / "broken.jpg") << "not a picture at all";
    // The ".png" folder name does not make this file a PNG here, so it ends as a logged bad
    // picture.
    writePng(erp / "pasta.png" / "foto.jpg", 24, 12);  // a PNG under a JPEG name in a ".png" folder
    writeJpeg(scratch.path() / "loose.jpg", 40, 30, 3, 90);
    fs::create_directories(erp / "dir.jpg");
    auto folder = store.prepare("9");
    const std::string loose = (scratch.path() / "loose.jpg").string();

    struct Case {
        const char* path;
        bool logged;
    } blank[] = {
        {"", false},
        {R"(\\srv\fotos\falta.jpg)", false},                       // missing file
        {R"(\\srv\fotos\dir.jpg)", false},                         // a folder is no file
        {R"(\\outro\fotos\ok.jpg)", false},                        // outside every mapping
        {"loose.jpg", false},                                      // relative: unmapped
        {R"(\\srv\fotos\..\loose.jpg)", false},                    // leaves the mapping
        {R"(\\srv\fotos\broken.jpg)", true},
        {R"(\\srv\fotos\pasta.png\foto.jpg)", true},
    };
    for (const auto& c : blank) {
        log.clear();
        EXPECT_EQ(folder.picture(c.path, logger), "") << c.path;
        ASSERT_EQ(log.size(), c.logged ? 1u : 0u) << c.path;
        if (c.logged) {
            // rfind(prefix, 0) == 0 checks that the line starts with "Erro na imagem: <path> - ".
            EXPECT_EQ(log[0].rfind(std::string("Erro na imagem: ") + c.path + " - ", 0), 0u) << log[0];
        }
    }
    // The rows after a bad one keep their pictures.
    EXPECT_NE(folder.picture(R"(\\srv\fotos\ok.jpg)", logger), "");
    // A local absolute path the ERP's administrator stored is used as it is.
    log.clear();
    // A relative name and a path that climbs out of the share are refused. An absolute local path
    // is read as it stands.
    const std::string local = folder.picture(loose, logger);
    EXPECT_EQ(DecodeFile(local).bytes, readFile(folder.path() / "loose.jpg"));
    EXPECT_TRUE(log.empty());
}

TEST_F(PicturePipeline, TheCacheServesTheSameBytesUntilTheFileChanges) {
    const fs::path src = erp / "c.jpg";
    writeJpeg(src, 200, 150, 4, 95);
    auto folder = store.prepare("4");
    const std::string first = folder.picture(R"(\\srv\fotos\c.jpg)", logger);
    const std::string second = folder.picture(R"(\\srv\fotos\c.jpg)", logger);
    EXPECT_EQ(first, second);
    auto stats = store.cacheStats();
    // The first download decodes and counts a miss. The second returns the cached text and counts
    // a hit.
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.hits, 1u);

    writeJpeg(src, 100, 80, 5, 95);  // another picture under the same name
    // The modification time is moved 2 s ahead, so the rewrite cannot keep the old timestamp and
    // the cache must re-read the file.
    fs::last_write_time(src, fs::last_write_time(src) + std::chrono::seconds(2));
    const std::string third = folder.picture(R"(\\srv\fotos\c.jpg)", logger);
    EXPECT_NE(third, first);
    EXPECT_EQ(store.cacheStats().misses, 2u);

    // A small cache keeps within its bound and still answers correctly.
    PictureStore tiny{base, PathMap::parse(R"(\\srv\fotos=)" + erp.string()), 4000};
    for (int i = 0; i < 6; ++i) writeJpeg(erp / ("t" + std::to_string(i) + ".jpg"), 64, 64, 10 + i, 95);
    auto tinyFolder = tiny.prepare("40");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            const std::string p = R"(\\srv\fotos\t)" + std::to_string(i) + ".jpg";
            const std::string text = tinyFolder.picture(p, logger);
            EXPECT_TRUE(DecodeFile(text).bytes == readFile(tinyFolder.path() / ("t" + std::to_string(i) + ".jpg")));
            EXPECT_LE(tiny.cacheStats().bytes, 4000u);
        }
    }
    // A bound of 0 stores nothing, yet the answer equals the one computed before.
    PictureStore off{base, PathMap::parse(R"(\\srv\fotos=)" + erp.string()), 0};
    auto offFolder = off.prepare("41");
    EXPECT_EQ(offFolder.picture(R"(\\srv\fotos\c.jpg)", logger), third);
    EXPECT_EQ(off.cacheStats().entries, 0u);
}

TEST_F(PicturePipeline, APictureThatFailedIsRememberedUntilItsFileChanges) {
    // maxPixels is 1'000'000, so a 2000 × 1000 picture (2'000'000 pixels) is refused.
    PictureStore limited{base, PathMap::parse(R"(\\srv\fotos=)" + erp.string()), 1 << 20, {.maxPixels = 1'000'000}};
    fs::create_directories(erp);
    testsupport::writeBilevelPng(erp / "grande.png", 2000, 1000);
    auto folder = limited.prepare("6");
    for (int i = 0; i < 2; ++i) {
        log.clear();
        EXPECT_EQ(folder.picture(R"(\\srv\fotos\grande.png)", logger), "");
        ASSERT_EQ(log.size(), 1u);
        // Both calls log the refusal, and the text names the local file rather than the ERP path.
        EXPECT_EQ(log[0], R"(Erro na imagem: \\srv\fotos\grande.png - picture too large: )" + (erp / "grande.png").string() +
                              " (2000 x 1000 pixels, more than 1000000)");
    }
    EXPECT_EQ(limited.cacheStats().misses, 1u);
    // One miss and one hit show that the refusal itself was cached.
    EXPECT_EQ(limited.cacheStats().hits, 1u) << "the second download read the refusal from the cache";

    // 1000 × 1000 equals the limit and is accepted. The time bump makes the store drop the
    // remembered refusal.
    testsupport::writeBilevelPng(erp / "grande.png", 1000, 1000);
    fs::last_write_time(erp / "grande.png", fs::last_write_time(erp / "grande.png") + std::chrono::seconds(2));
    log.clear();
    EXPECT_EQ(DecodeFile(folder.picture(R"(\\srv\fotos\grande.png)", logger)).bytes, readFile(erp / "grande.png"));
    EXPECT_TRUE(log.empty());
}

TEST_F(PicturePipeline, OneDownloadAtATimeHoldsAnOperatorsFolder) {
    writeJpeg(erp / "x.jpg", 40, 30, 6, 90);
    std::atomic<bool> secondIn{false};
    std::thread second;
    {
        auto first = store.prepare("8");
        second = std::thread([&] {
            // The second prepare of operator 8 must block while first is alive, because it would
            // empty the folder first is using.
            auto held = store.prepare("8");
            secondIn = true;
        });
        // A different operator's folder is locked separately, so this call from the same thread
        // returns at once.
        auto other = store.prepare("80");  // another operator is not held up
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(secondIn.load());
        EXPECT_NE(first.picture(R"(\\srv\fotos\x.jpg)", logger), "");
        EXPECT_TRUE(fs::exists(first.path() / "x.jpg"));  // not emptied under the first's feet
    }
    second.join();
    EXPECT_TRUE(secondIn.load());
    // Once first is destroyed the second prepare runs and empties the folder, removing x.jpg.
    EXPECT_FALSE(fs::exists(base / "Imagem_Mobile" / "8" / "x.jpg"));  // the second emptied it after
}

}  // namespace
}  // namespace syncservice::server
