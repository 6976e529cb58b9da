// A picture from the network (the help page's images) is untrusted input: decode it as the
// web view does, and draw what comes out.
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = CGImage::imageWithData(data, size);
    if (!image)
        return 0;
    if (std::uint64_t(image->width()) * std::uint64_t(image->height()) * 4 > CGImage::kMaxDecodedBytes)
        __builtin_trap(); // the header's size is checked before decoding
    static CGBitmapContext bitmap(64, 64);
    CGContextDrawImage(&bitmap, CGRectMake(0, 0, 64, 64), *image);
    image->pixelAt(0, 0);
    return 0;
}
