// Scene-sync payloads: the exact texts the builders write for every message and modify
// sub-type, what the receivers post for them (record, sub-type, last flag), and received
// texts that cannot be read whole being refused with nothing posted.
#include "scene/records/SceneSyncPayload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "scene/records/ComPara.h"
#include "scene/tests/unit/RecordTestSupport.h"

namespace {

using SceneTest::TokenPart;

// Furniture id 3 with one part, placed as the token example reads.
ObjInfo Chair()
{
    // The scale is not set here, and the expected token text shows its default as 1.00 1.00 1.00.
    ObjInfo info;
    info.type = 0;
    info.id = 3;
    info.kind = 0;
    info.name = "椅子";
    info.position.set(100.0f, 250.5f, 0.0f);
    info.rotation.set(90.0f, 0.0f);
    // The arguments are centre, size, material id, reflection, unit price and code. The price has
    // a fraction so that the written text reveals how it is cut.
    info.parts.push_back(TokenPart({0, 0, 0}, {0, 0}, 10245, 0, 1280.75f, 0));
    return info;
}

// Wall id 3 with two faces.
ObjInfo Wall()
{
    // The two parts differ in every field but x, z and size, so swapped parts or fields would
    // show. The price -3.5 tests cutting on the negative side.
    ObjInfo info;
    info.type = 2;
    info.id = 3;
    info.kind = 13;
    info.name = "墙##";
    info.position.set(100.0f, 0.0f, 65.0f);
    info.rotation.set(90.0f, 0.0f);
    info.scale.set(1.0f, 1.0f, 1.0f);
    info.parts.push_back(TokenPart({0, 5, 0}, {300, 130}, 0, 0, 25.0f, 10));
    info.parts.push_back(TokenPart({0, -5, 0}, {300, 130}, 20001, 3, -3.5f, 2));
    return info;
}

// Replaces the real posting with a hook that stores each record in order and reports success, so
// the receivers run without a renderer. The hook captures this fixture, so TearDown must remove it
// before the fixture is destroyed.
class SceneSyncPayloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
    }
    void TearDown() override { SetPostCommandHook(nullptr); }

    std::vector<osg::ref_ptr<CComPara>> posted;
};

// The text a receiver gets: the message without its id and the blank after it.
std::string Payload(const std::string& message)
{
    // "13 1 2 3" becomes "1 2 3". A text without a blank comes back whole, because npos + 1 wraps
    // to 0.
    return message.substr(message.find(' ') + 1);
}

TEST(SceneSyncPayloadFormat, WritesEachMessageExactly)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    ObjInfo floor;
    floor.type = 3;
    floor.id = 1;
    floor.name = "客厅#0.000000@0.000000@";
    // Shares everything with Wall() except the parts, to show what sub-type 3 writes when there
    // are none.
    ObjInfo bare = Wall();
    bare.parts.clear();
    ObjInfo kind = Wall();
    kind.id = 0;
    kind.kind = 12;
    // The output starts as "old", so one comparison shows both that a builder replaces earlier
    // text instead of appending and that an unknown sub-type leaves it alone.
    auto build = [](auto format) {
        std::string out = "old";
        format(out);
        return out;
    };
    // After the message number comes the last flag. Add then writes the object id and the token,
    // remove writes type and id, and modify writes sub-type, type, id and the changed values.
    // Coordinates get two decimals, so 250.5 becomes 250.50. Prices lose their fraction toward
    // zero: 1280.75 becomes 1280 and -3.5 becomes -3.
    const Case cases[] = {
        {"load scene", build([](std::string& o) { FormatLoadSceneMessage("ABC=", o); }), "9 ABC="},
        {"load empty design", build([](std::string& o) { FormatLoadSceneMessage("", o); }), "9 "},
        {"add carries the sender's id and the token",
         build([](std::string& o) { FormatAddObjectMessage(Chair(), o, false); }),
         "12 0 3 椅子&0 0 100.00 250.50 0.00 90.00 0.00 1.00 1.00 1.00;"
         "0.00 0.00 0.00 0.00 0.00 10245 0 1280 0;"},
        {"remove, last", build([](std::string& o) { FormatRemoveObjectMessage(2, 3, o, true); }),
         "13 1 2 3"},
        {"modify name runs to the end",
         build([&](std::string& o) { FormatModifyObjectMessage(floor, 0, o, false); }),
         "14 0 0 3 1 客厅#0.000000@0.000000@"},
        {"modify kind",
         build([&](std::string& o) { FormatModifyObjectMessage(kind, 1, o, false); }),
         "14 0 1 2 0 12"},
        {"modify placement, last",
         build([](std::string& o) { FormatModifyObjectMessage(Wall(), 2, o, true); }),
         "14 1 2 2 3 100.00 0.00 65.00 90.00 0.00 1.00 1.00 1.00"},
        {"modify parts as the token writes them",
         build([](std::string& o) { FormatModifyObjectMessage(Wall(), 3, o, false); }),
         "14 0 3 2 3 0.00 5.00 0.00 300.00 130.00 0 0 25 10;"
         "0.00 -5.00 0.00 300.00 130.00 20001 3 -3 2;"},
        {"modify without parts ends in the blank",
         build([&](std::string& o) { FormatModifyObjectMessage(bare, 3, o, false); }),
         "14 0 3 2 3 "},
        {"modify sub-type 4 leaves the output",
         build([](std::string& o) { FormatModifyObjectMessage(Wall(), 4, o, true); }), "old"},
        {"modify sub-type -1 leaves the output",
         build([](std::string& o) { FormatModifyObjectMessage(Wall(), -1, o, true); }), "old"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

// Every message the builders write comes back as the record it was built from.
TEST_F(SceneSyncPayloadTest, ReceiversReadBackWhatTheBuildersWrite)
{
    // The negative sub-types are markers for this table alone and never reach a builder; they pick
    // which builder and receiver pair runs.
    struct Case {
        const char* name;
        int subType; // -1 add, -2 remove, else modify
        bool last;
    };
    const Case cases[] = {
        {"add", -1, true},         {"remove", -2, false},         {"modify name", 0, true},
        {"modify kind", 1, false}, {"modify placement", 2, true}, {"modify parts", 3, false},
    };
    // The prices are made whole first, because -3.5 would come back as -3 and the comparison would
    // fail for a known loss.
    ObjInfo wall = Wall();
    wall.parts[0].unitPrice = 25.0f; // prices travel as integers
    wall.parts[1].unitPrice = -3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        std::string message;
        SyncMessageResult result;
        if (c.subType == -1) {
            FormatAddObjectMessage(wall, message, c.last);
            result = OnAddObjectMessage(Payload(message));
        } else if (c.subType == -2) {
            FormatRemoveObjectMessage(wall.type, wall.id, message, c.last);
            result = OnRemoveObjectMessage(Payload(message));
        } else {
            FormatModifyObjectMessage(wall, c.subType, message, c.last);
            result = OnModifyObjectMessage(Payload(message));
        }
        // The last flag is not stored in the record as far as these checks go; it reaches the
        // caller through the result value.
        EXPECT_EQ(result, c.last ? SyncMessageResult::AppliedLast : SyncMessageResult::Applied);
        // Fatal because the next line refers to the first record, which does not exist if the
        // receiver posted nothing.
        ASSERT_FALSE(posted.empty());
        const CComPara& record = *posted[0];
        const ObjInfo& info = record.objInfo;
        EXPECT_EQ(info.type, 2);
        EXPECT_EQ(info.id, 3);
        switch (c.subType) {
        // An added object travels as code 1 with the full token, so identity, placement and parts
        // are all compared, including the second part to prove that reading continues past the
        // first ';'.
        case -1:
            EXPECT_EQ(record.code, 1);
            EXPECT_EQ(info.kind, 13);
            EXPECT_EQ(info.name, wall.name);
            EXPECT_EQ(info.position, wall.position);
            EXPECT_EQ(info.rotation, wall.rotation);
            ASSERT_EQ(info.parts.size(), 2u);
            EXPECT_EQ(info.parts[1].centre, wall.parts[1].centre);
            EXPECT_EQ(info.parts[1].materialId, 20001);
            EXPECT_EQ(info.parts[1].reflection, 3);
            EXPECT_EQ(info.parts[1].unitPrice, -3.0f);
            EXPECT_EQ(info.parts[1].code, 2);
            // Then the lights, light maps and floor reflection follow the new object.
            ASSERT_EQ(posted.size(), 2u);
            EXPECT_EQ(posted[1]->code, 7);
            EXPECT_EQ(posted[1]->flags, 3);
            break;
        case -2: EXPECT_EQ(record.code, 2); break;
        default:
            // All four modify sub-types share code 3, and modifyType says which fields of the
            // object information are meant.
            EXPECT_EQ(record.code, 3);
            EXPECT_EQ(record.modifyType, c.subType);
            break;
        }
        // Adding is the one message with a follow-up record; removing and modifying must post
        // exactly one.
        if (c.subType != -1) {
            EXPECT_EQ(posted.size(), 1u);
        }
        if (c.subType == 0) {
            EXPECT_EQ(info.name, "墙##");
        }
        if (c.subType == 1) {
            EXPECT_EQ(info.kind, 13);
        }
        if (c.subType == 2) {
            EXPECT_EQ(info.position, wall.position);
            EXPECT_EQ(info.rotation, wall.rotation);
            EXPECT_EQ(info.scale, wall.scale);
        }
        if (c.subType == 3) {
            ASSERT_EQ(info.parts.size(), 2u);
            EXPECT_EQ(info.parts[0].size, wall.parts[0].size);
            EXPECT_EQ(info.parts[0].unitPrice, 25.0f);
            EXPECT_EQ(info.parts[0].code, 10);
            EXPECT_EQ(info.parts[1].centre, wall.parts[1].centre);
            EXPECT_EQ(info.parts[1].materialId, 20001);
            EXPECT_EQ(info.parts[1].unitPrice, -3.0f);
        }
    }
}

// Feeds literal texts instead of builder output, so the receivers are checked against the format
// itself and a matching mistake on both sides cannot hide. The calls come first and the records
// are examined afterwards by position.
TEST_F(SceneSyncPayloadTest, ReceivedTextsFromPartners)
{
    // The placement text moves wall 3 and ends its batch.
    EXPECT_EQ(OnModifyObjectMessage(Payload("14 1 2 2 3 100.00 0.00 65.00 90.00 0.00 1.00 1.00 "
                                            "1.00")),
              SyncMessageResult::AppliedLast);
    // The kind text makes wall 0 load-bearing.
    EXPECT_EQ(OnModifyObjectMessage(Payload("14 0 1 2 0 12")), SyncMessageResult::Applied);
    // A parts text with an empty payload: a record without parts.
    EXPECT_EQ(OnModifyObjectMessage(Payload("14 0 3 3 1 ")), SyncMessageResult::Applied);
    // The last part may lack its ';'.
    EXPECT_EQ(OnModifyObjectMessage(Payload("14 0 3 3 1 1.00 2.00 3.00 4.00 5.00 6 7 8 9")),
              SyncMessageResult::Applied);
    // A name keeps its blanks and loses the bytes a record cannot hold.
    EXPECT_EQ(OnModifyObjectMessage(Payload("14 0 0 0 2 大 沙发;&:")), SyncMessageResult::Applied);

    // One record per call, in call order, so posted[n] belongs to the call with that number,
    // counted from 0. The check is fatal because the lines below index up to 4.
    ASSERT_EQ(posted.size(), 5u);
    const ObjInfo& moved = posted[0]->objInfo;
    EXPECT_EQ(posted[0]->modifyType, 2);
    EXPECT_EQ(moved.type, 2);
    EXPECT_EQ(moved.id, 3);
    EXPECT_EQ(moved.position, osg::Vec3f(100.0f, 0.0f, 65.0f));
    EXPECT_EQ(moved.rotation, osg::Vec2f(90.0f, 0.0f));
    EXPECT_EQ(moved.scale, osg::Vec3f(1.0f, 1.0f, 1.0f));

    EXPECT_EQ(posted[1]->modifyType, 1);
    EXPECT_EQ(posted[1]->objInfo.id, 0);
    EXPECT_EQ(posted[1]->objInfo.kind, 12);

    EXPECT_EQ(posted[2]->modifyType, 3);
    EXPECT_EQ(posted[2]->objInfo.type, 3);
    // The blank after the ids is what makes this a valid empty list. The same kind of text ending
    // right after the ids is refused in the table further down.
    EXPECT_TRUE(posted[2]->objInfo.parts.empty());

    ASSERT_EQ(posted[3]->objInfo.parts.size(), 1u);
    // The nine values end in price 8 and code 9. Finding 9 here shows that the final number is
    // read even with no ';' behind it.
    EXPECT_EQ(posted[3]->objInfo.parts[0].code, 9);
    EXPECT_EQ(posted[3]->objInfo.parts[0].unitPrice, 8.0f);

    EXPECT_EQ(posted[4]->modifyType, 0);
    // The three separator bytes ';', '&' and ':' each become '_', while the blank inside the name
    // stays because a name runs to the end of the text.
    EXPECT_EQ(posted[4]->objInfo.name, "大 沙发___");
}

TEST_F(SceneSyncPayloadTest, RemoveWritesWhatArrived)
{
    // The capture has to exist before the call, as it collects the lines written during its
    // lifetime.
    Platform::DiagCapture diag;
    EXPECT_EQ(OnRemoveObjectMessage("0 1 5"), SyncMessageResult::Applied);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->code, 2);
    EXPECT_EQ(posted[0]->objInfo.type, 1);
    EXPECT_EQ(posted[0]->objInfo.id, 5);
    // The numbers arrive as flag, type and id, but this line prints the id first and then the
    // type: "0 1 5" gives 5 and then 1.
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{"收到删除物体objID: 5  GroupID :1"});
}

// Texts cut short, with stray bytes, numbers out of range or values that are not finite:
// nothing is posted and one line says which receiver refused.
TEST_F(SceneSyncPayloadTest, RefusesTextsItCannotReadWhole)
{
    // Names the function a row goes to, so one table and one loop can cover all three receivers
    // with the same expectations.
    enum Receiver { Add, Remove, Modify };
    struct Case {
        const char* name;
        Receiver receiver;
        std::string text;
        std::vector<std::string> diagnostics;
    };
    const std::string add = "OnAddObjectMessage() 无法解析的添加物体消息！";
    const std::string remove = "OnRemoveObjectMessage() 无法解析的删除物体消息！";
    const std::string modify = "OnModifyObjectMessage() 无法解析的更改物体消息！";
    // A token with an empty name before '&', followed by type, kind, three position values, two
    // rotation values and three scale values. That is ten values; the rows below leave one out or
    // add one.
    const std::string header = "&0 0 1.00 2.00 3.00 0.00 0.00 1.00 1.00 1.00;";
    // A complete part has nine values: three for the centre, two for the size, then material,
    // reflection, price and code. The "eight values" rows drop the last.
    const std::string part = "0.00 0.00 0.00 0.00 0.00 10245 0 1280 0;";
    // Every row breaks one rule. 99999999999 does not fit a 32-bit int, and 1e300 is a valid
    // double but exceeds the float range of about 3.4e38. The two sub-type rows expect a different
    // line: the sub-type is judged before the values, so "1 -1 2 3 x" is reported as an unknown
    // type although its end is unreadable too.
    const Case cases[] = {
        {"add: empty", Add, "", {add}},
        {"add: flag only", Add, "1", {add}},
        {"add: id not a number", Add, "1 x " + header, {add}},
        {"add: flag beyond int", Add, "99999999999 3 " + header, {add}},
        {"add: token without ';'", Add, "1 3 &0 0 1.00 2.00 3.00 0.00 0.00 1.00 1.00 1.00", {add}},
        {"add: header short of its scale",
         Add,
         "1 3 &0 0 1.00 2.00 3.00 0.00 0.00 1.00 1.00;",
         {add}},
        {"add: header with a stray field",
         Add,
         "1 3 &0 0 1.00 2.00 3.00 0.00 0.00 1.00 1.00 1.00 7;",
         {add}},
        {"add: position not finite",
         Add,
         "1 3 &0 0 nan 2.00 3.00 0.00 0.00 1.00 1.00 1.00;",
         {add}},
        {"add: second part of eight values",
         Add,
         "1 3 " + header + part + "0.00 0.00 0.00 0.00 0.00 1 0 1280;",
         {add}},
        {"add: bytes after the last part", Add, "1 3 " + header + part + "x", {add}},
        {"remove: empty", Remove, "", {remove}},
        {"remove: id missing", Remove, "1 2", {remove}},
        {"remove: id with stray bytes", Remove, "1 2 3x", {remove}},
        {"remove: two blanks", Remove, "1  2 3", {remove}},
        {"remove: a fourth number", Remove, "1 2 3 4", {remove}},
        {"modify: ids only, no blank after them", Modify, "0 1 2 0", {modify}},
        {"modify: sub-type not a number", Modify, "0 a 2 0 12", {modify}},
        {"modify: kind not a number", Modify, "0 1 2 0 twelve", {modify}},
        {"modify: placement cut short", Modify, "1 2 2 3 100.00 0.00 65.00", {modify}},
        {"modify: placement with a ninth value",
         Modify,
         "1 2 2 3 100.00 0.00 65.00 90.00 0.00 1.00 1.00 1.00 1.00",
         {modify}},
        {"modify: placement beyond float",
         Modify,
         "1 2 2 3 1e300 0.00 65.00 90.00 0.00 1.00 1.00 1.00",
         {modify}},
        {"modify: placement infinite",
         Modify,
         "1 2 2 3 inf 0.00 65.00 90.00 0.00 1.00 1.00 1.00",
         {modify}},
        {"modify: part of eight values",
         Modify,
         "0 3 2 3 0.00 0.00 0.00 0.00 0.00 1 0 1280;",
         {modify}},
        {"modify: bytes after the last part", Modify, "0 3 2 3 " + part + "x", {modify}},
        {"modify: sub-type 4",
         Modify,
         "1 4 2 3 100.00",
         {"OnModifyObjectMessage() 未知的更改类型：4"}},
        {"modify: sub-type -1",
         Modify,
         "1 -1 2 3 x",
         {"OnModifyObjectMessage() 未知的更改类型：-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        // A new capture for each row keeps the lines of earlier rows out of the comparison.
        Platform::DiagCapture diag;
        // Starts at a value the test does not accept, so a row that reached no receiver would fail
        // instead of passing unnoticed.
        SyncMessageResult result = SyncMessageResult::Applied;
        switch (c.receiver) {
        case Add: result = OnAddObjectMessage(c.text); break;
        case Remove: result = OnRemoveObjectMessage(c.text); break;
        case Modify: result = OnModifyObjectMessage(c.text); break;
        }
        EXPECT_EQ(result, SyncMessageResult::Refused);
        // Refusal is all or nothing: a text with a good first part and a broken second one must
        // not post the half that was readable.
        EXPECT_TRUE(posted.empty());
        // Compares the complete list, so a second line or a message from the wrong receiver fails
        // as surely as a missing one.
        EXPECT_EQ(diag.Lines(), c.diagnostics);
    }
}

} // namespace
