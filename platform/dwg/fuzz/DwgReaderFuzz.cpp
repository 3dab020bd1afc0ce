// libFuzzer target: any bytes as a DWG drawing. The reader must give an error or a
// drawing, and what it gives must be walkable, without reading outside its input. An
// R13-R2000 drawing that reads is read again with its object map grown by many entries
// that name one of its objects (new handles and repeated ones), as a hostile file would:
// that must stay within the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/tests/support/DwgEdit.h"

namespace {

size_t Walk(const std::vector<uint8_t>& bytes) {
  dwg::Drawing drawing;
  if (!drawing.openBytes(bytes)) return 0;
  size_t n = 1;
  for (const dwg::Entity& e : drawing.entities()) {
    n += static_cast<size_t>(drawing.spaceOf(e));
    n += e.vertices.size() + e.text.size();
  }
  for (const dwg::BlockHeader& b : drawing.blockHeaders()) n += drawing.blockEntities(b.handle).size();
  for (const dwg::Layer& l : drawing.layers()) n += l.name.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  const size_t n = Walk(bytes);
  const bool old = size > 0x40 && (std::memcmp(data, "AC1012", 6) == 0 || std::memcmp(data, "AC1014", 6) == 0 ||
                                   std::memcmp(data, "AC1015", 6) == 0);
  if (n && old) {
    auto entries = dwgedit::MapEntries(bytes);
    if (!entries.empty()) {
      // The input's last bytes choose the object and how many entries name it.
      const auto named = entries[data[size - 1] % entries.size()];
      const size_t copies = 1 + ((size_t(data[size - 2]) << 8 | data[size - 3]) * 8);
      uint64_t next = 0;
      for (const auto& [h, at] : entries) next = std::max(next, h + 1);
      for (size_t k = 0; k < copies; ++k) entries.push_back({(k & 1) ? named.first : next++, named.second});
      dwgedit::WriteMap(bytes, entries);
      Walk(bytes);
    }
  }
  return n == static_cast<size_t>(-1) ? 1 : 0;
}
