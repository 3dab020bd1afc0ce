// A small DXF reader for the tests: the layer table and the entities of the ENTITIES
// section of a drawing's DXF twin, each as its group codes and values.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace dxftwin {

// One entity or layer. Its values stay as text in file order and are converted when asked for; a
// code may occur several times, as with the points of a polyline, and then all() gives every value
// and first() the earliest.
struct Record {
  std::string kind;
  std::vector<std::pair<int, std::string>> groups;
  bool paper = false;
  // The pointer leads into groups, so it holds only while groups is not changed.
  const std::string* first(int code) const {
    for (const auto& [c, v] : groups)
      if (c == code) return &v;
    return nullptr;
  }
  // The fallback serves only a missing code; a value that is not a number makes std::stod throw.
  double number(int code, double otherwise = 0.0) const {
    const std::string* v = first(code);
    return v ? std::stod(*v) : otherwise;
  }
  std::vector<double> all(int code) const {
    std::vector<double> out;
    for (const auto& [c, v] : groups)
      if (c == code) out.push_back(std::stod(v));
    return out;
  }
  std::string handle() const {
    const std::string* v = first(5);
    return v ? *v : std::string();
  }
};

struct Twin {
  std::vector<Record> layers;
  std::vector<Record> entities;
};

inline std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\n')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

inline Twin read(const std::string& path) {
  Twin t;
  std::ifstream in(path, std::ios::binary);
  std::string codeLine, value;
  std::string section, table;
  // Points into one of the two vectors. A push_back may move the elements, so it is set again
  // after each one.
  Record* current = nullptr;
  bool sectionName = false;
  // A group is two lines, code then value; a last code without its value ends the loop.
  while (std::getline(in, codeLine) && std::getline(in, value)) {
    int code = std::stoi(trim(codeLine));
    // Values keep their own spaces (texts); only the line end goes.
    while (!value.empty() && value.back() == '\r') value.pop_back();
    if (code == 0) {
      // Code 0 ends the record before it, so groups of anything not collected here are dropped.
      current = nullptr;
      std::string v = trim(value);
      if (v == "SECTION") {
        sectionName = true;
      } else if (v == "ENDSEC") {
        section.clear();
      } else if (section == "ENTITIES") {
        t.entities.push_back({v, {}, false});
        current = &t.entities.back();
      } else if (section == "TABLES" && v == "LAYER") {
        t.layers.push_back({v, {}, false});
        current = &t.layers.back();
      }
      continue;
    }
    // The section's name comes in the code 2 group after SECTION; the flag keeps later code 2
    // groups, such as block names, from being taken for it.
    if (sectionName && code == 2) {
      section = trim(value);
      sectionName = false;
      continue;
    }
    if (current) {
      if (code == 67 && trim(value) == "1") current->paper = true;
      // Only codes 1 and 3 keep their outer spaces; the rest are trimmed so they can be compared
      // directly.
      current->groups.push_back({code, code == 1 || code == 3 ? value : trim(value)});
    }
  }
  return t;
}

}  // namespace dxftwin
