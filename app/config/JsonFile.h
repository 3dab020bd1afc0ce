#pragma once
// A JSON value read whole from one file: user.cfg, ui.cfg and the model description
// files of the model cache.
//
// Any thread may use its own object; an object is not shared between threads.
#include <json/value.h>
#include <string>

class CJsonFile : public Json::Value {
public:
    CJsonFile() = default;

    // Reads the file at `path` (GBK, '/' or '\\') into this value, comments kept.
    // The file is opened for reading and writing, so a missing or read-only file does
    // not load. Answers whether the whole text parsed; on false the value stays as it
    // was. The file's text is outside input: a text too deeply nested for the parser
    // is a failed parse, not an exception.
    bool Load(const std::string& path);
    // Why the last Load of a file that was there did not parse (one line, the parser's
    // words); empty after a successful Load or for a file that could not be opened.
    const std::string& ParseError() const { return m_parseError; }

    // A copy of the member `key`, or the empty string value when there is none (also
    // when this value is not an object).
    Json::Value Get(const std::string& key) const;

    // Replaces the content by a copy of `value`.
    void Assign(const Json::Value& value);

private:
    std::string m_parseError;
};
