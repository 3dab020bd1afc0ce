/*
 * Turns a method name and its values into an XML call body, and an XML answer back into a map of
 * named values. WriteCall picks each element from the type the variant holds and sends text
 * through AppendEscaped. ParseReply walks down to the struct and hands each member's value to
 * ParseValue, filling a local map that replaces the caller's only at the end. GetInt and GetString
 * then look members up in such a map by name.
 */
#include "web/rpc/XmlRpc.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <tinyxml2.h>

#include "platform/CLocale.h"

namespace WebRpc {

namespace {

// Working byte by byte does not split a GBK character: the second byte of a pair is 0x40 or
// higher, while the three escaped characters are 0x26, 0x3C and 0x3E.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

// On false, `value` is left as it was.
bool ParseValue(const tinyxml2::XMLElement* valueElement, Value& value)
{
    const tinyxml2::XMLElement* typed = valueElement->FirstChildElement();
    if (!typed) {
        // <value>text</value> is a string.
        const char* text = valueElement->GetText();
        value = std::string(text ? text : "");
        return true;
    }
    // A second element beside the type would make the value ambiguous, so it is refused.
    if (typed->NextSiblingElement())
        return false;
    const std::string type = typed->Name();
    // GetText gives null for an empty element: an empty string element reads as "", an empty
    // number is refused below.
    const char* text = typed->GetText();
    const std::string content = text ? text : "";
    if (type == "string") {
        value = content;
        return true;
    }
    if (type == "int" || type == "i4") {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good number.
        errno = 0;
        const long number = std::strtol(content.c_str(), &end, 10);
        // Empty text needs its own test, as strtol would read it as 0 with `end` on the
        // terminator. Where long has 64 bits, 2147483648 is caught by the INT_MAX test; where it
        // has 32, by ERANGE.
        if (content.empty() || *end != '\0' || errno == ERANGE || number < INT_MIN ||
            number > INT_MAX)
            return false;
        value = static_cast<int>(number);
        return true;
    }
    if (type == "double") {
        double number = 0;
        char tail = 0;
        // The extra %c catches trailing characters: "1.5" converts one item and passes, "1.5x"
        // converts two and is refused.
        if (Platform::ScanC(content.c_str(), "%lf%c", &number, &tail) != 1 || !std::isfinite(number))
            return false;
        value = number;
        return true;
    }
    return false; // booleans, dates, arrays, structs: not what the service answers
}

} // namespace

std::string WriteCall(const std::string& method, const std::vector<Value>& params)
{
    std::string body = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>";
    AppendEscaped(body, method);
    body += "</methodName>\r\n<params>";
    for (const Value& param : params) {
        body += "<param><value>";
        if (const int* i = std::get_if<int>(&param)) {
            body += "<i4>" + std::to_string(*i) + "</i4>";
        } else if (const double* d = std::get_if<double>(&param)) {
            // Six decimals are kept, so 0.0000004 goes out as 0.000000.
            body += "<double>" + Platform::FormatC("%.6f", *d) + "</double>";
        } else {
            body += "<string>";
            AppendEscaped(body, std::get<std::string>(param));
            body += "</string>";
        }
        body += "</value></param>";
    }
    body += "</params></methodCall>\r\n";
    return body;
}

bool ParseReply(const std::string& body, Struct& reply, std::string& error)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) {
        error = "the reply is no XML";
        return false;
    }
    const tinyxml2::XMLElement* response = document.FirstChildElement("methodResponse");
    if (!response) {
        error = "the reply is no methodResponse";
        return false;
    }
    // Looked for before the params, so that a fault gets its own message instead of "no struct".
    if (response->FirstChildElement("fault")) {
        error = "the service answered with a fault";
        return false;
    }
    const tinyxml2::XMLElement* params = response->FirstChildElement("params");
    // A missing level passes null down the chain, so one test at the end covers all four.
    const tinyxml2::XMLElement* param = params ? params->FirstChildElement("param") : nullptr;
    const tinyxml2::XMLElement* value = param ? param->FirstChildElement("value") : nullptr;
    const tinyxml2::XMLElement* structure = value ? value->FirstChildElement("struct") : nullptr;
    if (!structure) {
        error = "the reply is no struct";
        return false;
    }
    Struct members;
    for (const tinyxml2::XMLElement* member = structure->FirstChildElement("member"); member;
         member = member->NextSiblingElement("member")) {
        const tinyxml2::XMLElement* name = member->FirstChildElement("name");
        const tinyxml2::XMLElement* memberValue = member->FirstChildElement("value");
        Value parsed;
        if (!name || !memberValue || !ParseValue(memberValue, parsed)) {
            error = "a member of the reply has no name or no readable value";
            return false;
        }
        // An empty name element gives the key "", and a repeated name keeps the last value.
        members[name->GetText() ? name->GetText() : ""] = std::move(parsed);
    }
    reply = std::move(members);
    return true;
}

std::string EndpointUrl(const std::string& host, int port, const std::string& path)
{
    // The scheme must come off first, since its own ':' and '/' would mislead the searches below.
    // With port 80, "box:81/pages" becomes "box:81" and plain "box" becomes "box:80".
    std::string scheme = "http://";
    std::string rest = host;
    for (const char* given : {"http://", "https://"})
        if (rest.rfind(given, 0) == 0) {
            scheme = given;
            rest = rest.substr(std::string(given).size());
        }
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos)
        rest = rest.substr(0, slash);
    // ServerHost may carry its port; then it is the pages' and the calls' port.
    if (rest.find(':') == std::string::npos)
        rest += ":" + std::to_string(port);
    return scheme + rest + path;
}

bool GetInt(const Struct& reply, const std::string& name, int& value)
{
    const auto found = reply.find(name);
    if (found == reply.end()) {
        value = 0;
        return true;
    }
    const int* number = std::get_if<int>(&found->second);
    // No conversion is tried, so a double member fails here too; `value` then keeps its old
    // content, unlike for a missing member.
    if (!number)
        return false;
    value = *number;
    return true;
}

bool GetString(const Struct& reply, const std::string& name, std::string& value)
{
    const auto found = reply.find(name);
    if (found == reply.end()) {
        value.clear();
        return true;
    }
    const std::string* text = std::get_if<std::string>(&found->second);
    if (!text)
        return false;
    value = *text;
    return true;
}

} // namespace WebRpc
