/*
 * Turns PNG or JPEG bytes, or raw pixels, into Cairo surfaces owned by shared CGImage objects, and
 * cuts, samples and saves those images. A file is read whole and passed to imageWithData, which
 * picks a decoder by the leading bytes. Both decoders test the size in the header before decoding
 * pixels, and return either a surface the caller owns or null. The CGImage then takes over that
 * reference and drops it in its destructor.
 */
#include "platform/graphics/CGImage.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// The length is tested first, so a buffer shorter than the signature is rejected without being
// read.
bool isPng(const std::uint8_t* b, std::size_t n)
{
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(b, sig, 8) == 0;
}

bool isJpeg(const std::uint8_t* b, std::size_t n) { return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Takes over the caller's reference: the surface comes back usable, or is destroyed here and null
// comes back. Cairo reports a failed creation through an error surface rather than null, hence the
// status test.
cairo_surface_t* usable(cairo_surface_t* s)
{
    if (!s)
        return nullptr;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) <= 0 ||
        cairo_image_surface_get_height(s) <= 0) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// Needs four readable bytes, highest first: 00 00 01 2C gives 1 × 256 + 44 = 300. Each byte is
// widened before its shift, because a plain int would run into its sign bit at 24.
std::uint32_t be32(const std::uint8_t* b)
{
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

// At 4 bytes a pixel, 2048 × 2048 makes exactly 16,777,216 bytes and passes; 2049 × 2048 does not.
// A zero side is refused too.
bool withinPixelCap(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width * height * 4 <= CGImage::kMaxDecodedBytes;
}

// Expects isPng to have passed. After the 8 signature bytes come a 4-byte chunk length, the type
// at 12, the width at 16 and the height at 20, so 24 bytes must be present.
cairo_surface_t* decodePng(const std::uint8_t* bytes, std::size_t length)
{
    // The size is in the header chunk, which must come first: a file declaring more pixels
    // than the cap is refused before a byte of it is inflated.
    if (length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0 || !withinPixelCap(be32(bytes + 16), be32(bytes + 20)))
        return nullptr;
    struct Reader {
        const std::uint8_t* at;
        std::size_t left;
    } reader{bytes, length};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int n) {
            auto* r = static_cast<Reader*>(closure);
            // Cairo expects exactly n bytes or an error, so a truncated file fails here and ends
            // as null through usable.
            if (n > r->left)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->at, n);
            r->at += n;
            r->left -= n;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    return usable(s);
}

// libjpeg reports fatal errors by calling error_exit, which must not return.
struct JpegError {
    // Must stay the first member: error_exit gets a pointer to this field and casts it back to the
    // whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

cairo_surface_t* decodeJpeg(const std::uint8_t* bytes, std::size_t length)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    error.mgr.output_message = [](j_common_ptr) {}; // a damaged image is reported by the result
    cairo_surface_t* surface = nullptr;
    std::vector<std::uint8_t> row;
    // setjmp gives 0 when called directly and 1 when error_exit jumps back. It has to be armed
    // before the first libjpeg call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from the caller's buffer, which must stay in place until decoding
    // ends.
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    // The header alone gives the size; the pixels are decoded only within the cap.
    if (!withinPixelCap(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Has to fall between reading the header, which sets a default, and starting decompression,
    // which uses it. Rows then hold three bytes a pixel, grey pictures included.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        std::longjmp(error.jump, 1);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    row.resize(std::size_t(w) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // Taken before the read, which advances output_scanline.
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        // Bytes 12 34 56 become the word 0xFF123456.
        for (int x = 0; x < w; ++x)
            out[x] = 0xFF000000u | std::uint32_t(row[3 * x]) << 16 | std::uint32_t(row[3 * x + 1]) << 8 |
                     std::uint32_t(row[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Pairs with the flush above: Cairo must be told that pixels changed outside its own drawing
    // calls.
    cairo_surface_mark_dirty(surface);
    return usable(surface);
}

} // namespace

// The size is passed in because a piece made by imageInRect is not an image surface, and Cairo
// would report its width as 0.
CGImage::CGImage(cairo_surface_t* surface, int width, int height) : surface_(surface), width_(width), height_(height) {}

// A piece's surface holds its own reference to its parent's, so the pixels outlive the parent
// image while a piece remains.
CGImage::~CGImage() { cairo_surface_destroy(surface_); }

std::shared_ptr<CGImage> CGImage::imageWithContentsOfFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return nullptr;
    return imageWithData(bytes.data(), bytes.size());
}

std::shared_ptr<CGImage> CGImage::imageWithData(const void* bytes, std::size_t length)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    cairo_surface_t* s = nullptr;
    if (b && isPng(b, length))
        s = decodePng(b, length);
    else if (b && isJpeg(b, length))
        s = decodeJpeg(b, length);
    if (!s)
        return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<CGImage>(
        new CGImage(s, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)));
}

std::shared_ptr<CGImage> CGImage::imageWithPixels(const std::uint8_t* pixels, int width, int height, int bytesPerRow)
{
    if (!pixels || width <= 0 || height <= 0 || bytesPerRow < 4 * width)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Rows are copied singly because the two strides may differ: with width 3 and bytesPerRow 16,
    // 12 bytes are copied and 4 skipped.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + std::size_t(y) * std::size_t(stride), pixels + std::size_t(y) * std::size_t(bytesPerRow),
                    std::size_t(width) * 4);
    cairo_surface_mark_dirty(s);
    return std::shared_ptr<CGImage>(new CGImage(s, width, height));
}

std::shared_ptr<CGImage> CGImage::imageInRect(CGRect rect) const
{
    rect = CGRectIntersection(CGRectStandardize(rect), CGRectMake(0, 0, float(width()), float(height())));
    // Rounding inwards keeps whole pixels only: x from 1.2 to 4.7 gives 2 to 4, so columns 2 and
    // 3. From 1.2 to 1.7 gives 2 to 1, which is refused below.
    const double x0 = std::ceil(rect.origin.x), y0 = std::ceil(rect.origin.y);
    const double x1 = std::floor(rect.origin.x + rect.size.width), y1 = std::floor(rect.origin.y + rect.size.height);
    if (x1 <= x0 || y1 <= y0)
        return nullptr;
    // A piece of an image surface is a surface of its own whose reads stop at its edges, so
    // that smoothing along a piece's border never picks up the neighbouring pixels.
    cairo_surface_t* piece = cairo_surface_create_for_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
    if (cairo_surface_status(piece) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(piece);
        return nullptr;
    }
    return std::shared_ptr<CGImage>(new CGImage(piece, int(x1 - x0), int(y1 - y0)));
}

// Builds a surface and a context for each call, so it is costly for scanning a whole image.
std::uint32_t CGImage::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    // Read through a one-pixel copy, which serves pieces and opaque (JPEG) images alike.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(copy);
    // The shift puts pixel (x, y) of the image on the copy's only pixel, (0, 0).
    cairo_set_source_surface(cr, surface_, -x, -y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    std::uint32_t px;
    std::memcpy(&px, cairo_image_surface_get_data(copy), 4);
    cairo_surface_destroy(copy);
    return px;
}

void CGImage::writePNG(const std::filesystem::path& path) const
{
    // PNG stores colour not multiplied by alpha, so Cairo converts while writing; translucent
    // pixels may come back slightly rounded.
    cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(status));
}
