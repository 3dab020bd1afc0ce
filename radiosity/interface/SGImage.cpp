/*
 * Allocates pixel buffers for the image record and finds pixels inside them. The format and type
 * give the bytes per pixel, which both the buffer size and the later addressing rest on.
 */
#include "radiosity/interface/SGImage.h"

#include <cstring>
#include <new>

#include "radiosity/interface/Host.h"

namespace LumasolvSG {
namespace {

// Zero marks an unsupported format, which allocate turns into a failure.
int ComponentsOf(int format)
{
    switch (format) {
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

int ComponentBytesOf(int type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_INT:
    case GL_FLOAT: return 4;
    default: return 0;
    }
}

} // namespace

HRESULT SGImage::allocate(int w, int h, int internalFormat, int pixelFormat, int componentType,
                          int borderWidth)
{
    format = pixelFormat;
    internal_format = internalFormat;
    type = componentType;
    border = borderWidth;
    // The record is emptied before any check, so each failure path leaves no buffer and a zero
    // size.
    pixels = nullptr;
    width = height = bytes_per_pixel = 0;
    const int components = ComponentsOf(pixelFormat);
    const int componentBytes = ComponentBytesOf(componentType);
    if (components == 0 || componentBytes == 0) {
        Lumasolv::HostMessageBox("暂不支持此图象格式", "图象分配错误");
        return E_FAIL;
    }
    const int bpp = components * componentBytes;
    // Widened before multiplying: 40000 x 40000 RGBA bytes make 6.4 billion, too many for an int.
    const long long bytes = static_cast<long long>(w) * h * bpp;
    unsigned char* buffer = nullptr;
    // An empty image still gets one byte, so null means failure alone.
    if (w >= 0 && h >= 0 && bytes >= 0)
        buffer = new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1];
    if (!buffer) {
        Lumasolv::HostMessageBox("图象内存分配失败", "图象分配错误");
        return E_FAIL;
    }
    if (pixelFormat == GL_RGBA && componentBytes == 1) {
        for (long long i = 0; i < bytes; i += 4) {
            buffer[i] = buffer[i + 1] = buffer[i + 2] = 0;
            buffer[i + 3] = 255;
        }
    } else if (pixelFormat == GL_RGBA && componentType == GL_FLOAT) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (long long i = 0; i < bytes; i += 16)
            std::memcpy(buffer + i, black, sizeof black);
    }
    pixels = buffer;
    width = w;
    height = h;
    bytes_per_pixel = bpp;
    return S_OK;
}

unsigned char* SGImage::GetPixel(int row, int column) const
{
    if (!pixels || row < 0 || column < 0 || row >= height || column >= width)
        return nullptr;
    // In a 4-wide RGB byte image, row 2, column 1 lies at (1 + 2 * 4) * 3 = 27 bytes.
    return pixels +
           (static_cast<long long>(column) + static_cast<long long>(row) * width) * bytes_per_pixel;
}

} // namespace LumasolvSG
