/*
 * Makes picture files and byte strings for the picture tests. writeJpeg and writePng encode
 * deterministic pixel patterns through libjpeg and libpng. progressiveJpeg assembles a minimal
 * progressive JPEG by hand from marker segments and DC-only scans, using the helpers put16 and
 * marker. writeBilevelPng writes an all-black 1-bit grayscale PNG, which can be Adam7 interlaced.
 */
#include "picture_fixtures.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

// Big-endian, high byte first: 0x0102 gives the bytes 01 02.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void marker(std::string& out, unsigned char code, const std::string& body) {
    out += '\xFF';
    out += static_cast<char>(code);
    // The segment length counts its own two bytes but not the marker, e.g. a 65-byte body gives
    // 67.
    put16(out, static_cast<unsigned>(body.size() + 2));
    out += body;
}

}  // namespace

// The same width, height, seed and quality give the same file; each channel value wraps modulo
// 256.
void writeJpeg(const std::filesystem::path& path, unsigned width, unsigned height, unsigned seed, int quality) {
    std::filesystem::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // TRUE restricts the quantisation tables to baseline 8-bit values.
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(width * 3);
    std::mt19937 rng(seed);
    // jpeg_write_scanlines advances next_scanline, which also feeds the red channel of the next
    // row.
    while (c.next_scanline < c.image_height) {
        for (unsigned x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x + c.next_scanline + seed);
            row[x * 3 + 1] = static_cast<unsigned char>(rng());
            row[x * 3 + 2] = static_cast<unsigned char>(x * 3);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void writePng(const std::filesystem::path& path, unsigned width, unsigned height) {
    std::filesystem::create_directories(path.parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 5);
    // A row stride of 0 tells libpng to use the packed stride of width * 4 bytes; each pixel byte
    // is i * 5 modulo 256.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path.string());
}

std::string progressiveJpeg(unsigned width, unsigned height, int components, int scans) {
    if (components != 1 && components != 3) throw std::invalid_argument("1 or 3 components");
    std::string out("\xFF\xD8", 2);
    // The leading 0 byte gives 8-bit precision and table id 0, followed by 64 entries of 1.
    marker(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));  // quantisation table 0: all ones
    std::string frame;
    // Sample precision 8; in the frame header the height comes before the width.
    frame += '\x08';
    put16(frame, height);
    put16(frame, width);
    frame += static_cast<char>(components);
    for (int c = 1; c <= components; ++c) frame += {static_cast<char>(c), '\x11', '\0'};  // 1x1, table 0
    marker(out, 0xC2, frame);                                                            // progressive
    // DC table 0 with one code, "0" (1 bit), for difference category 0.
    std::string table(1, '\0');
    table += '\x01';
    table += std::string(15, '\0');
    table += '\0';
    marker(out, 0xC4, table);

    // Each 1x1 component has one block per 8x8 area, rounded up; each block's DC difference is
    // coded as the single bit "0". For example, 20x10 with 3 components gives 6 blocks, 18 bits,
    // two zero bytes and a padding byte of 0x3F.
    const unsigned long long blocks = ((width + 7ULL) / 8) * ((height + 7ULL) / 8);
    const unsigned long long bits = blocks * static_cast<unsigned>(components);
    std::string data(bits / 8, '\0');
    if (bits % 8) data += static_cast<char>((1u << (8 - bits % 8)) - 1);  // padded with 1 bits
    for (int s = 0; s < scans; ++s) {
        std::string scan;
        scan += static_cast<char>(components);
        // Each component uses DC table 0 and AC table 0.
        for (int c = 1; c <= components; ++c) scan += {static_cast<char>(c), '\0'};
        scan += {'\0', '\0', '\0'};  // Ss 0, Se 0, Ah 0 / Al 0: the DC band
        marker(out, 0xDA, scan);
        // Every scan carries the same entropy data, since all blocks encode identically.
        out += data;
    }
    out += "\xFF\xD9";
    return out;
}

void writeBilevelPng(const std::filesystem::path& path, unsigned width, unsigned height, bool interlaced) {
    // Unlike the other writers, this does not create the folder, so it must already exist.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    // One zero-filled row of (width + 7) / 8 bytes, reused for every row, so all pixels are 0;
    // e.g. width 10 gives 2 bytes.
    std::vector<unsigned char> row((width + 7) / 8, 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng longjmps back here on any later error; the structs and the file are released before
    // throwing.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        throw std::runtime_error("cannot write " + path.string());
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // With Adam7, libpng returns the pass count (7) and expects every row to be written once per
    // pass.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int p = 0; p < passes; ++p)
        for (unsigned y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace testsupport
