// habiro-dwg-info FILE: what the drawing reader finds in a DWG file, one fact a line:
// its version, its layers with their colours, and the entity kinds of each space.
#include <cstdio>
#include <map>
#include <string>

#include "platform/dwg/DwgFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: habiro-dwg-info FILE\n");
    return 2;
  }
  dwg::Drawing drawing;
  if (!drawing.open(argv[1])) {
    std::printf("error %s\n", drawing.error().c_str());
    return 1;
  }
  std::printf("version %s\n", drawing.versionCode().c_str());
  // A partial read says what it left out.
  if (drawing.badObjects() > 0) std::printf("skipped %d objects that could not be decoded\n", drawing.badObjects());
  if (drawing.unreadMapBytes() > 0) std::printf("object map ends early, %zu bytes not read\n", drawing.unreadMapBytes());
  for (const dwg::Layer& l : drawing.layers())
    std::printf("layer %s %d\n", dwg::gbkToUtf8(l.name).c_str(), l.off ? -l.colour : l.colour);
  std::map<std::string, int> model, paper;
  for (const dwg::Entity& e : drawing.entities()) {
    if (e.type == dwg::kBlock || e.type == dwg::kEndBlk || e.dxfName.empty()) continue;
    dwg::Space s = drawing.spaceOf(e);
    if (s == dwg::Space::Model) ++model[e.dxfName];
    else if (s == dwg::Space::Paper) ++paper[e.dxfName];
  }
  for (const auto& [name, n] : model) std::printf("count model %s %d\n", name.c_str(), n);
  for (const auto& [name, n] : paper) std::printf("count paper %s %d\n", name.c_str(), n);
  return 0;
}
