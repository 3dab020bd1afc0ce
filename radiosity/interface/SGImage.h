#pragma once
// The image record shared by the library, its textures and the program's allocation
// callback: an OpenGL pixel format, internal format and component type with a buffer of
// width x height pixels, row after row without padding. The record does not own its
// buffer: who allocated it frees it (delete[] of `pixels`).
//
// Any thread; one owner at a time.
#include <GL/gl.h>

#include "radiosity/interface/Status.h"

namespace LumasolvSG {

struct SGImage {
    int format = GL_RGBA;
    int internal_format = GL_RGBA;
    int type = GL_UNSIGNED_BYTE;
    int border = 0;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;

    // Allocates width x height pixels of `format` (GL_RGB, GL_RGBA) and `type` (GL_BYTE,
    // GL_UNSIGNED_BYTE, GL_INT, GL_FLOAT). GL_RGBA starts opaque black; GL_RGB and
    // GL_INT buffers start undefined. Another format or type, or sizes that cannot be
    // allocated, show a box ("图象分配错误") and give E_FAIL with no buffer and a size of
    // 0 x 0, so nothing reads a buffer that is not there. The buffer it replaces is not
    // freed (the record does not own it).
    HRESULT allocate(int width, int height, int internal_format, int format, int type, int border);
    // Address of the pixel at (row, column), or null outside the image or without
    // a buffer.
    unsigned char* GetPixel(int row, int column) const;
    // Size of the buffer in bytes.
    long long ByteSize() const { return static_cast<long long>(width) * height * bytes_per_pixel; }
};

} // namespace LumasolvSG
