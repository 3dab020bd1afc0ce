/*
 * Turns two XML texts into plain string members and orders version texts. Both constructors go the
 * same way: parse into a local document, let Root refuse a failed parse or a foreign root, then
 * copy each child's text out with ReadElement before the document is destroyed. A refusal is
 * thrown out of the constructor, so no half-filled object is left behind. CompareVersions takes no
 * part in the parsing and works on any two strings.
 */
#include "maintenance/updater/VersionInfo.h"

#include <stdexcept>
#include <tinyxml2.h>

#include "platform/Text.h"

namespace {

enum class Need { Optional, Required };

// The value of the root's first child element `name`.
std::string ReadElement(const tinyxml2::XMLElement& root, const char* name, Need need)
{
    const tinyxml2::XMLElement* element = root.FirstChildElement(name);
    if (!element) {
        if (need == Need::Required)
            throw std::runtime_error(std::string(name) + " node is missed.");
        return {};
    }
    // Only the first child node is looked at: in <Version><!-- x -->1.2</Version> that is the
    // comment, so the element counts as having no text.
    const tinyxml2::XMLNode* first = element->FirstChild();
    const tinyxml2::XMLText* text = first ? first->ToText() : nullptr;
    if (!text || !text->Value() || !*text->Value()) {
        if (need == Need::Required)
            throw std::runtime_error(std::string(name) + " is missed.");
        return {};
    }
    return text->Value();
}

// The root `Updater` of `document`, or the "not valid" refusal naming `fileName`.
const tinyxml2::XMLElement& Root(const tinyxml2::XMLDocument& document, bool parsed,
                                 const char* fileName)
{
    // After a failed parse the document is not asked for its root, so a partly read text is
    // refused like a wrong one.
    const tinyxml2::XMLElement* root = parsed ? document.RootElement() : nullptr;
    if (!root || std::string(root->Name()) != "Updater")
        throw std::runtime_error(std::string("It's not a valid \"") + fileName + "\".");
    // The reference points into the document and is valid only as long as the caller keeps that
    // alive.
    return *root;
}

// Plain ASCII range: the locale has no influence and bytes of multi-byte characters are not
// digits.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

CVersionInfo::CVersionInfo(const std::string& path)
{
    // Spaces inside the texts are part of the version: keep them as written.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const bool parsed =
        document.LoadFile(Platform::ToFsPath(path).c_str()) == tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLElement& root = Root(document, parsed, "version.xml");
    Version = ReadElement(root, "Version", Need::Optional);
    InfoUrl = ReadElement(root, "InfoUrl", Need::Required);
    ClassName2Close = ReadElement(root, "ClassName2Close", Need::Optional);
}

CUpdateInfo::CUpdateInfo(const std::string& text)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The length is passed along, so the parser does not depend on a terminator; an empty text is
    // a parse error and ends in the refusal.
    const bool parsed = document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLElement& root = Root(document, parsed, "update.xml");
    Version = ReadElement(root, "Version", Need::Optional);
    Location = ReadElement(root, "Location", Need::Required);
    Sha256 = ReadElement(root, "Sha256", Need::Required);
}

int CompareVersions(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Numbers are compared only where both texts have a digit; a digit against another
        // character falls through to the byte comparison.
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            // Numbers of any length: compare without leading zeros, longer is larger.
            while (i + 1 < endA && a[i] == '0')
                ++i;
            // One digit is left standing, so "0" and "000" both end as "0"; "1.05" and "1.5"
            // therefore compare as equal.
            while (j + 1 < endB && b[j] == '0')
                ++j;
            // For "1.10" and "1.9" the last runs have 2 and 1 digits, so the first is higher; with
            // equal lengths the byte order below is the numeric order.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            if (const int c = a.compare(i, endA - i, b, j, endB - j); c != 0)
                return c < 0 ? -1 : 1;
            // The runs may differ in length ("007" and "7"), so each index jumps to its own end.
            i = endA;
            j = endB;
            continue;
        }
        // Compared unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up: "1.2.0" is higher than "1.2", and an empty version is lower than any
    // other.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
