// The XML-RPC request writer and reply parser of the service calls.
#include "web/rpc/XmlRpc.h"

#include <gtest/gtest.h>

namespace {

using namespace WebRpc;

TEST(XmlRpcTest, TheRequestKeepsGbkBytesAndEscapesMarkup)
{
    const std::string body = WriteCall("SoftAPI.login", {std::string("设计师<&>"), 7, 2.6});
    // Position 0 means the body starts with the declaration, and the closing ?> straight after the
    // version leaves no room for an encoding.
    EXPECT_EQ(body.find("<?xml version=\"1.0\"?>"), 0u) << "no encoding declaration";
    EXPECT_NE(body.find("<methodName>SoftAPI.login</methodName>"), std::string::npos);
    EXPECT_NE(body.find("<string>设计师&lt;&amp;&gt;</string>"), std::string::npos);
    EXPECT_NE(body.find("<i4>7</i4>"), std::string::npos);
    // Doubles are written with six decimals, so 2.6 becomes 2.600000.
    EXPECT_NE(body.find("<double>2.600000</double>"), std::string::npos);
    EXPECT_LT(body.find("设计师"), body.find("<i4>7")) << "parameters in order";
}

// Wraps ready-made member markup in a successful reply that declares GBK. Nothing is escaped here,
// so callers pass valid XML such as &amp; themselves.
std::string Reply(const std::string& members)
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?><methodResponse><params><param><value>"
           "<struct>" + members + "</struct></value></param></params></methodResponse>";
}

// The value goes in as it stands: usually a typed element, but bare text works too and is read as
// a string.
std::string Member(const std::string& name, const std::string& value)
{
    return "<member><name>" + name + "</name><value>" + value + "</value></member>";
}

TEST(XmlRpcTest, RepliesAreStructsOfIntsDoublesAndStrings)
{
    struct Case {
        const char* name;
        std::string body;
        bool ok;
    };
    // One unusable member fails the whole reply. 99999999999 does not fit a 32-bit int, and "1x"
    // is refused rather than read as 1.
    const Case cases[] = {
        {"members of the three types",
         Reply(Member("SIGN", "<int>1</int>") + Member("USER_ID", "<i4>17</i4>") +
               Member("DESIGN_HOUSE_DATA", "<string>设计&amp;</string>") + Member("AREA", "<double>2.5</double>") +
               Member("PLAIN", "无类型")),
         true},
        {"a fault", "<methodResponse><fault><value><struct/></value></fault></methodResponse>", false},
        {"no struct", "<methodResponse><params><param><value><int>1</int></value></param></params>"
                      "</methodResponse>", false},
        {"not XML", "SIGN=1", false},
        {"an int out of range", Reply(Member("SIGN", "<int>99999999999</int>")), false},
        {"an int with junk", Reply(Member("SIGN", "<int>1x</int>")), false},
        {"a boolean member", Reply(Member("SIGN", "<boolean>1</boolean>")), false},
        {"an array member", Reply(Member("SIGN", "<array><data/></array>")), false},
        {"a member without a value", Reply("<member><name>SIGN</name></member>"), false},
        {"a double that is not finite", Reply(Member("A", "<double>inf</double>")), false},
    };
    for (const Case& c : cases) {
        Struct reply;
        std::string error;
        EXPECT_EQ(ParseReply(c.body, reply, error), c.ok) << c.name;
        // The error text is filled exactly when parsing fails, so callers can rely on either sign.
        EXPECT_EQ(error.empty(), c.ok) << c.name;
    }
    Struct reply;
    std::string error;
    ASSERT_TRUE(ParseReply(cases[0].body, reply, error));
    // Starts at 5 so that the 0 expected for an absent member must have been written by GetInt.
    int sign = 0, missing = 5;
    std::string text;
    EXPECT_TRUE(GetInt(reply, "SIGN", sign));
    EXPECT_EQ(sign, 1);
    EXPECT_TRUE(GetString(reply, "DESIGN_HOUSE_DATA", text));
    EXPECT_EQ(text, "设计&");
    EXPECT_TRUE(GetString(reply, "PLAIN", text));
    EXPECT_EQ(text, "无类型");
    // Absence counts as success with 0; the getter returns false when the member exists but has
    // another type, as in the last check.
    EXPECT_TRUE(GetInt(reply, "NOT_THERE", missing));
    EXPECT_EQ(missing, 0) << "a missing member reads as 0";
    EXPECT_FALSE(GetInt(reply, "DESIGN_HOUSE_DATA", sign)) << "a string is no int";
}

TEST(XmlRpcTest, TheEndpointTakesTheHostsPortAndScheme)
{
    EXPECT_EQ(EndpointUrl("127.0.0.1", 80, "/xmlrpc"), "http://127.0.0.1:80/xmlrpc");
    EXPECT_EQ(EndpointUrl("127.0.0.1:8080", 80, "/xmlrpc"), "http://127.0.0.1:8080/xmlrpc");
    EXPECT_EQ(EndpointUrl("https://design.example:8443", 80, "/xmlrpc"),
              "https://design.example:8443/xmlrpc");
    // The fallback port is written out even where it is the usual one for the scheme.
    EXPECT_EQ(EndpointUrl("https://design.example", 443, "/xmlrpc"),
              "https://design.example:443/xmlrpc");
}

} // namespace
