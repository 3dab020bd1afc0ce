// libFuzzer target: any bytes as a DWG drawing. The reader must give an error or a
// drawing, and what it gives must be walkable, without reading outside its input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dwg/DwgFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dwg::Drawing drawing;
  if (!drawing.openBytes(std::vector<uint8_t>(data, data + size))) return 0;
  size_t n = 0;
  for (const dwg::Entity& e : drawing.entities()) {
    n += static_cast<size_t>(drawing.spaceOf(e));
    n += e.vertices.size() + e.text.size();
  }
  for (const dwg::BlockHeader& b : drawing.blockHeaders()) n += drawing.blockEntities(b.handle).size();
  for (const dwg::Layer& l : drawing.layers()) n += l.name.size();
  return n == static_cast<size_t>(-1) ? 1 : 0;
}
