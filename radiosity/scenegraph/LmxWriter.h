#pragma once
// The LMX scene file: the library's scene graph written as it is, for a look at a scene
// outside the program. Binary, every number 4 bytes little-endian: the magic F0 F0 F0 F0,
// the version 1.0, the table of the tree's textures, then the root's node record with its
// descendants inside it, depth first.
//
// Thread: the one that owns the tree (the entry's). The texture table lives in the module
// from one write to the next; its references keep the textures alive until then.
namespace LumasolvSG {

class SGNode;

// Writes `root` to `path` (GBK). Always 0: an error stops the write, shows a box
// ("文件读取错误") with its text and leaves what was written so far.
int WriteLMX(const char* path, SGNode* root);

} // namespace LumasolvSG
