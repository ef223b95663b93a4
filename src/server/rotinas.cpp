// Byte-level helpers shared by the picture uploads and downloads: Base64 decoding (OpenSSL) and
// picture re-encoding (libjpeg-turbo, libpng).
#include <openssl/evp.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "common/text.h"
#include "platform/files.h"
#include "server/pictures.h"
#include "server/server_methods.h"

namespace syncservice::server {
namespace {

// '=' is accepted at any position here; where padding may stand is left to the OpenSSL decoder and
// to the length check in DecodeFile.
bool isBase64Char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}
// Only these four whitespace characters are skipped; any other, such as a form feed, makes the
// text invalid Base64.
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads 64 KiB stack chunks until fread returns 0; ferror then tells a read failure apart from end
// of file. The unique_ptr closes the file on every path, throws included.
std::string readFile(const std::string& path) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> f(platform::openFile(path, "rb"), &std::fclose);
    if (!f) throw std::runtime_error("cannot open picture " + path);
    std::string data;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) data.append(chunk, n);
    if (std::ferror(f.get())) throw std::runtime_error("cannot read picture " + path);
    return data;
}

// Writes next to the destination and renames, so a reader never sees half a picture.
void writeFile(const std::string& path, const unsigned char* data, std::size_t size) {
    // The temporary file lies in the destination's own folder, so the rename stays within one file
    // system.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write picture " + path);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.flush();
        // The flush comes before the check, so a buffered write failure is seen while the stream
        // is still open. The partial temporary file is then removed, and any error from that
        // removal is ignored.
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw std::runtime_error("cannot write picture " + path);
        }
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing destination. On failure the temporary file is
    // removed before the error is thrown.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot write picture " + path);
    }
}

// For example "picture too large: a.jpg (8000 x 6000 pixels, more than 40000000)".
std::string tooLargeText(const std::string& name, std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    return "picture too large: " + name + " (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than " + std::to_string(maxPixels) + ")";
}

// ---- PNG: read row by row, so a check holds one row whatever the picture's size ----------------

struct PngJob {
    // The input bytes, not owned. pos counts what onPngRead has consumed, message holds the text
    // of the error that checkPng throws, and row is malloc'ed by readPng and freed by checkPng.
    const std::string* data = nullptr;
    std::size_t pos = 0;
    char message[256] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* row = nullptr;
    png_uint_32 width = 0, height = 0;
    bool tooLarge = false;
};

void onPngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // The remaining count is found by subtraction, which cannot wrap because pos never passes
    // size. A short input raises png_error, which reaches onPngError and jumps back to readPng.
    if (job->data->size() - job->pos < length) png_error(png, "unexpected end of data");
    std::memcpy(out, job->data->data() + job->pos, length);
    job->pos += length;
}

// Must not return to libpng. It copies the message, cut to 255 characters, and longjmps to the
// setjmp in readPng.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the read.
void onPngWarning(png_structp, png_const_charp) {}

// Reads the header, then every row of every interlace pass into one row buffer, then the chunks
// after the image. Plain C data only between setjmp and the last libpng call.
bool readPng(PngJob& job, std::uint64_t maxPixels) {
    // After onPngError longjmps here, setjmp returns nonzero and readPng returns false with
    // job.message set.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_read_fn(job.png, &job, onPngRead);
    png_read_info(job.png, job.info);
    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    // The product is taken in 64 bits, so two 32-bit dimensions cannot overflow. Only the header
    // has been read at this point, so nothing is decompressed for an oversized picture: 100000 x
    // 100000 is 10^10 pixels.
    if (std::uint64_t(job.width) * job.height > maxPixels) {
        job.tooLarge = true;
        return false;
    }
    // For an Adam7 picture this returns the pass count, and every pass reads every row. rowbytes
    // is read after png_read_update_info so it covers the transformations asked for.
    const int passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    job.row = static_cast<unsigned char*>(std::malloc(png_get_rowbytes(job.png, job.info)));
    if (!job.row) {
        std::snprintf(job.message, sizeof job.message, "out of memory");
        return false;
    }
    // Every row overwrites the same buffer; nothing is kept, and the read only proves that the
    // data decodes.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < job.height; ++y) png_read_row(job.png, job.row, nullptr);
    png_read_end(job.png, nullptr);
    return true;
}

void checkPng(const std::string& data, const std::string& path, std::uint64_t maxPixels) {
    // The eight-byte signature is checked before libpng is set up, so a file that is not a PNG
    // gets its own message.
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0)
        throw std::runtime_error("not a PNG picture: " + path + " (Not a PNG file)");
    PngJob job;
    job.data = &data;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onPngError, onPngWarning);
    if (!job.png) throw std::bad_alloc();
    job.info = png_create_info_struct(job.png);
    // Short-circuit: without an info struct, readPng is not called and ok is false with an empty
    // message.
    const bool ok = job.info && readPng(job, maxPixels);
    // Teardown runs whichever way readPng ended, and the row buffer is freed after it, before any
    // throw.
    png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    std::free(job.row);
    // Checked before ok because readPng also returns false for an oversized picture.
    if (job.tooLarge) throw PictureTooLarge(tooLargeText(path, job.width, job.height, maxPixels));
    if (!ok) throw std::runtime_error("damaged PNG picture: " + path + " (" + job.message + ")");
}

// ---- JPEG ---------------------------------------------------------------------------------------

// More scans than any encoder writes (a progressive picture has about ten); each scan is a pass
// over the whole picture, so a file of thousands of tiny scans costs minutes.
constexpr int kMaxJpegScans = 500;

// Everything the libjpeg callbacks need lives in one heap object, so client_data can point back to
// it. inCreated and outCreated tell the callers which structs to destroy. jpeg_mem_dest fills
// buffer and size, and compressPicture frees buffer.
struct JpegJob {
    jpeg_error_mgr errorManager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    bool inCreated = false;
    bool outCreated = false;
    bool tooLarge = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// libjpeg's error_exit must not return. This writes the formatted message into the job and jumps
// to the setjmp of recompressJpeg or decodeJpeg.
void onJpegError(j_common_ptr cinfo) {
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, job->message);
    std::longjmp(job->jump, 1);
}

void onJpegProgress(j_common_ptr cinfo) {
    // Compressor calls return at once; only decoding is limited, by its input scan number.
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    // Past 500 scans the decode is abandoned by a longjmp, with its own message in place of a
    // libjpeg one.
    std::snprintf(job->message, sizeof job->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(job->jump, 1);
}

// Creates the decompressor over `data` and reads the header. False (and tooLarge) for a picture
// of more than `maxPixels` pixels: nothing is decoded then. Called inside the caller's setjmp.
bool openJpeg(JpegJob& job, const std::string& data, std::uint64_t maxPixels) {
    jpeg_create_decompress(&job.in);
    // Set right after creation, so the caller destroys the decompressor even when the header read
    // jumps out.
    job.inCreated = true;
    job.in.client_data = &job;
    job.progress.progress_monitor = onJpegProgress;
    job.in.progress = &job.progress;
    jpeg_mem_src(&job.in, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    // With TRUE an image is required. Header errors, such as data that does not start like a JPEG,
    // jump to the caller's setjmp.
    jpeg_read_header(&job.in, TRUE);
    // A 64-bit product of the header's dimensions, checked before jpeg_start_decompress, so no
    // pixel of an oversized picture is decoded.
    if (std::uint64_t(job.in.image_width) * job.in.image_height > maxPixels) {
        job.tooLarge = true;
        return false;
    }
    return true;
}

// Decodes `data` and encodes it again at `quality`, one scan line at a time. Plain C data only
// between setjmp and the last libjpeg call: a longjmp skips no destructor.
bool recompressJpeg(JpegJob& job, const std::string& data, int quality, std::uint64_t maxPixels) {
    // Both structs share one error manager whose error_exit jumps. It is installed before either
    // jpeg_create_* call so that errors during creation also land at the setjmp.
    job.in.err = jpeg_std_error(&job.errorManager);
    job.errorManager.error_exit = onJpegError;
    job.out.err = &job.errorManager;
    job.in.client_data = &job;
    job.out.client_data = &job;
    if (setjmp(job.jump)) return false;
    if (!openJpeg(job, data, maxPixels)) return false;
    // After this call output_width, output_height and output_components describe the decoded rows,
    // and the compressor takes them as its input format.
    jpeg_start_decompress(&job.in);
    // The compressor is created only once the decoder has started, so a picture that fails its
    // header never gets one.
    jpeg_create_compress(&job.out);
    job.outCreated = true;
    job.out.client_data = &job;
    jpeg_mem_dest(&job.out, &job.buffer, &job.size);
    job.out.image_width = job.in.output_width;
    job.out.image_height = job.in.output_height;
    job.out.input_components = job.in.output_components;
    job.out.in_color_space = job.in.out_color_space;
    // jpeg_set_defaults reads in_color_space, so that field is set first. Quality comes after the
    // defaults; TRUE forces baseline quantization tables.
    jpeg_set_defaults(&job.out);
    jpeg_set_quality(&job.out, quality, TRUE);
    jpeg_start_compress(&job.out, TRUE);
    // One row of width × components samples, from the decoder's image pool, which libjpeg releases
    // with the decompressor.
    JSAMPARRAY row = (*job.in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&job.in), JPOOL_IMAGE,
                                                 job.in.output_width * static_cast<JDIMENSION>(job.in.output_components), 1);
    // Each line is written as soon as it is read, so memory holds one line whatever the picture's
    // height.
    while (job.in.output_scanline < job.in.output_height) {
        jpeg_read_scanlines(&job.in, row, 1);
        jpeg_write_scanlines(&job.out, row, 1);
    }
    // Compression is finished first, so the memory buffer is complete and size holds its length.
    jpeg_finish_compress(&job.out);
    jpeg_finish_decompress(&job.in);
    return true;
}

// Decodes `data` completely, as loading a picture object does, at an eighth of its size: the
// whole stream is still read and checked, and nothing is kept.
bool decodeJpeg(JpegJob& job, const std::string& data, std::uint64_t maxPixels) {
    job.in.err = jpeg_std_error(&job.errorManager);
    job.errorManager.error_exit = onJpegError;
    job.in.client_data = &job;
    if (setjmp(job.jump)) return false;
    if (!openJpeg(job, data, maxPixels)) return false;
    // A 1/8 scale lets libjpeg decode at reduced size: a 4000 x 3000 picture gives 500 x 375
    // output rows, while the coded data of every scan is still read.
    job.in.scale_num = 1;
    job.in.scale_denom = 8;
    jpeg_start_decompress(&job.in);
    JSAMPARRAY row = (*job.in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&job.in), JPOOL_IMAGE,
                                                 job.in.output_width * static_cast<JDIMENSION>(job.in.output_components), 1);
    while (job.in.output_scanline < job.in.output_height) jpeg_read_scanlines(&job.in, row, 1);
    jpeg_finish_decompress(&job.in);
    return true;
}

}  // namespace

// Whitespace is dropped, and any other character outside the alphabet is refused before OpenSSL
// sees the text.
Stream DecodeFile(std::string_view base64) {
    std::string clean;
    clean.reserve(base64.size());
    for (unsigned char c : base64) {
        if (isSpace(c)) continue;
        if (!isBase64Char(c)) throw std::invalid_argument("invalid Base64 text");
        clean += static_cast<char>(c);
    }
    Stream out;
    // Room for three bytes per four characters, plus three spare. For example, 8 clean characters
    // reserve 9 bytes and at most 6 are written.
    out.bytes.resize(clean.size() / 4 * 3 + 3);
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    if (!ctx) throw std::bad_alloc();
    EVP_DecodeInit(ctx);
    std::size_t written = 0;
    bool ok = true;
    constexpr std::size_t kChunk = 1 << 20;
    // Fed in 1 MiB chunks, so each length fits the int OpenSSL takes. EVP_DecodeUpdate returns -1
    // on bad input, and the loop stops there.
    for (std::size_t i = 0; ok && i < clean.size(); i += kChunk) {
        const std::size_t n = std::min(kChunk, clean.size() - i);
        int got = 0;
        ok = EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.bytes.data() + written), &got,
                              reinterpret_cast<const unsigned char*>(clean.data() + i),
                              static_cast<int>(n)) >= 0;
        written += static_cast<std::size_t>(got);
    }
    int last = 0;
    if (ok) ok = EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.bytes.data() + written), &last) == 1;
    EVP_ENCODE_CTX_free(ctx);
    // The cleaned length must also be a multiple of four, so unpadded text such as "QQ" is refused
    // whatever OpenSSL makes of it.
    if (!ok || clean.size() % 4 != 0) throw std::invalid_argument("invalid Base64 text");
    out.bytes.resize(written + static_cast<std::size_t>(last));
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    // Four characters per three bytes, rounded up, plus one byte for the NUL that EVP_EncodeBlock
    // writes; the final resize drops that byte. Four input bytes give 8 characters in a 9-byte
    // string.
    out.resize((bytes.size() + 2) / 3 * 4 + 1);
    std::size_t written = 0;
    // EVP_EncodeBlock writes no line breaks; whole groups of 3 bytes per call keep the chunks
    // joinable.
    constexpr std::size_t kChunk = 3 << 18;
    for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - i);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + i), static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::string compressPicture(int proportion, const std::string& data, bool png, const std::string& name,
                            std::uint64_t maxPixels) {
    if (png) {
        // A PNG is only checked, within maxPixels, and returned as the same bytes; the quality is
        // not used.
        checkPng(data, name, maxPixels);
        return data;
    }
    // The magnitude is taken in long long, so negating INT_MIN cannot overflow, then clamped to
    // 1..100: -30 gives 30, 0 gives 1 and 250 gives 100.
    const long long q = proportion < 0 ? -static_cast<long long>(proportion) : proportion;
    const int quality = static_cast<int>(q < 1 ? 1 : q > 100 ? 100 : q);
    auto job = std::make_unique<JpegJob>();
    const bool ok = recompressJpeg(*job, data, quality, maxPixels);
    // The dimensions are copied before the structs are destroyed, because the too-large message
    // needs them.
    const std::uint64_t width = job->in.image_width, height = job->in.image_height;
    // Both structs are destroyed before any throw. The output buffer goes to a unique_ptr
    // afterwards, so it is freed on every path; it is null when no output was made.
    if (job->outCreated) jpeg_destroy_compress(&job->out);
    if (job->inCreated) jpeg_destroy_decompress(&job->in);
    std::unique_ptr<unsigned char, decltype(&std::free)> buffer(job->buffer, &std::free);
    if (job->tooLarge) throw PictureTooLarge(tooLargeText(name, width, height, maxPixels));
    if (!ok) throw std::runtime_error("not a JPEG picture: " + name + " (" + job->message + ")");
    // Copies job->size encoded bytes out; the library buffer is freed on return.
    return std::string(reinterpret_cast<const char*>(buffer.get()), job->size);
}

// Follows compressPicture's teardown order with the decoder alone: nothing is returned, and
// returning without a throw means the stream decoded.
void checkJpegPicture(const std::string& data, const std::string& name, std::uint64_t maxPixels) {
    auto job = std::make_unique<JpegJob>();
    const bool ok = decodeJpeg(*job, data, maxPixels);
    const std::uint64_t width = job->in.image_width, height = job->in.image_height;
    if (job->inCreated) jpeg_destroy_decompress(&job->in);
    if (job->tooLarge) throw PictureTooLarge(tooLargeText(name, width, height, maxPixels));
    if (!ok) throw std::runtime_error("not a JPEG picture: " + name + " (" + job->message + ")");
}

// Matches anywhere in the path and in any case, so "a.png.jpg" is treated as a PNG.
bool namesPng(std::string_view path) { return upperAscii(std::string(path)).find(".PNG") != std::string::npos; }

void ComprimirImagem(int vProporcao, const std::string& vCaminhoOrigem, const std::string& vCaminhoDestino) {
    // The whole source is read into memory. The destination is written only after compression has
    // succeeded, and compressPicture gets no maxPixels here, so the declaration's default applies.
    const std::string data = readFile(vCaminhoOrigem);
    const std::string out = compressPicture(vProporcao, data, namesPng(vCaminhoOrigem), vCaminhoOrigem);
    writeFile(vCaminhoDestino, reinterpret_cast<const unsigned char*>(out.data()), out.size());
}

}  // namespace syncservice::server
