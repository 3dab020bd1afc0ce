#pragma once
// The local web service's sample designs (service/content/designs.json in the source
// tree, HABIRO_SOURCE_DIR): the file's text and its design strings. The file holds one
// entry a design, its "kind" and "id" before its "design".
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#ifndef HABIRO_SOURCE_DIR
#error "the sample designs are read from the source tree: define HABIRO_SOURCE_DIR"
#endif

namespace TestSupport {

// The designs file's text, as the service is given it; empty when it cannot be read.
inline std::string SampleDesignsText()
{
    std::ifstream file(std::string(HABIRO_SOURCE_DIR) + "/service/content/designs.json");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every sample design string, in the file's order.
inline std::vector<std::string> SampleDesignStrings()
{
    const std::string json = SampleDesignsText();
    const std::regex design("\"design\": \"([A-Za-z0-9+/=]*)\"");
    std::vector<std::string> designs;
    for (auto match = std::sregex_iterator(json.begin(), json.end(), design);
         match != std::sregex_iterator(); ++match)
        designs.push_back((*match)[1].str());
    return designs;
}

// The first sample design string (sample room 1); empty when there is none.
inline std::string FirstSampleDesign()
{
    const std::vector<std::string> designs = SampleDesignStrings();
    return designs.empty() ? std::string() : designs.front();
}

// The design string of the sample design of `kind` ("modelroom", "house") and `id`;
// empty when there is none.
inline std::string SampleDesign(const std::string& kind, int id)
{
    const std::string json = SampleDesignsText();
    const std::regex entry("\"kind\": \"" + kind + "\", \"id\": " + std::to_string(id) +
                           ",[^}]*\"design\": \"([A-Za-z0-9+/=]*)\"");
    std::smatch match;
    return std::regex_search(json, match, entry) ? match[1].str() : std::string();
}

} // namespace TestSupport
