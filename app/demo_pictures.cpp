// Writes the demo ERP's product pictures (small JPEG and PNG files with a pattern of their own)
// into a folder that plays the ERP's picture share (\\srv\imagens in the demo's path-map):
//
//   demo_pictures <folder>                       the files the demo's IMAGEM_PRODUTO rows name
//   demo_pictures <folder> <count> <w> <h>       <count> JPEGs foto_001.jpg ... of w x h pixels
//                                                (benchmarks)
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;

namespace {

// A soft pattern with some detail, different per seed, so each picture has a size of its own.
std::vector<unsigned char> pattern(unsigned w, unsigned h, unsigned seed, unsigned channels) {
    std::vector<unsigned char> px(std::size_t(w) * h * channels);
    unsigned state = seed * 2654435761u + 1;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            unsigned char* p = &px[(std::size_t(y) * w + x) * channels];
            // Red ramps with x and is shifted by the seed, and the cast keeps the low 8 bits, so
            // it wraps: for w=320, x=160 and seed 2, (160*255)/320 + 80 = 207. The w?w:1 guard
            // keeps a zero width from dividing by zero.
            p[0] = static_cast<unsigned char>((x * 255) / (w ? w : 1) + seed * 40);
            // Green ramps with y and adds 0..15 of noise from bits 16 to 19 of the state, which is
            // stepped once per pixel, so each file compresses to a size of its own.
            p[1] = static_cast<unsigned char>((y * 255) / (h ? h : 1) + ((state >> 16) & 15));
            p[2] = static_cast<unsigned char>(((x + y) * 3 + seed * 90) & 255);
            // Only the PNG path asks for four channels, and its alpha is always opaque.
            if (channels == 4) p[3] = 255;
        }
    return px;
}

bool writeJpeg(const fs::path& path, unsigned w, unsigned h, unsigned seed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard libjpeg error manager ends the process on a fatal error, so the only failure
    // this function returns is from fopen or fclose.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must come after the four fields above.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    const auto px = pattern(w, h, seed, 3);
    while (c.next_scanline < c.image_height) {
        // Rows lie packed in one buffer, so row n starts at n*w*3 bytes. libjpeg only reads
        // through the row, which is why the const can be cast away.
        JSAMPROW row = const_cast<unsigned char*>(&px[std::size_t(c.next_scanline) * w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool writePng(const fs::path& path, unsigned w, unsigned h, unsigned seed) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    const auto px = pattern(w, h, seed, 4);
    // A row stride of 0 tells libpng the rows are packed at width*4 bytes.
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::cerr << "usage: demo_pictures <folder> [<count> <width> <height>]\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code ec;
    bool ok = true;
    if (argc == 5) {
        const long count = std::strtol(argv[2], nullptr, 10), w = std::strtol(argv[3], nullptr, 10),
                   h = std::strtol(argv[4], nullptr, 10);
        // These bounds cap one picture's buffer at 8000*8000*3 = 192,000,000 bytes.
        if (count < 1 || count > 10000 || w < 1 || w > 8000 || h < 1 || h > 8000) {
            std::cerr << "demo_pictures: count 1..10000, width and height 1..8000\n";
            return 2;
        }
        fs::create_directories(root, ec);
        for (long i = 1; i <= count && ok; ++i) {
            char name[32];
            // %03ld pads to three digits: 7 gives foto_007.jpg, and 1000 gives foto_1000.jpg.
            std::snprintf(name, sizeof name, "foto_%03ld.jpg", i);
            ok = writeJpeg(root / name, unsigned(w), unsigned(h), unsigned(i));
        }
    } else {
        const fs::path dir = root / "produtos";
        fs::create_directories(dir, ec);
        struct Jpeg {
            const char* name;
            unsigned w, h, seed;
        } jpegs[] = {{"1001_antiga.jpg", 120, 90, 1}, {"1001.jpg", 320, 240, 2}, {"1002.jpg", 240, 320, 3},
                     {"3001.jpg", 320, 240, 4},       {"4001.jpg", 400, 300, 5}, {"2002.jpg", 200, 150, 6},
                     {"2003_grande.jpg", 800, 600, 7}};
        // ok && short-circuits, so after the first failed write the remaining files are skipped.
        for (const auto& j : jpegs) ok = ok && writeJpeg(dir / j.name, j.w, j.h, j.seed);
        ok = ok && writePng(dir / "2001.png", 160, 160, 8);
    }
    // An error from create_directories is only kept in ec. A folder that cannot be made shows up
    // here as a write failure, which exits 1, while usage errors exit 2.
    if (!ok) {
        std::cerr << "demo_pictures: cannot write under " << root << "\n";
        return 1;
    }
    return 0;
}
