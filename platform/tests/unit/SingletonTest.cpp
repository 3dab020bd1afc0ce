/*
 * Checks when a class derived from Platform::Singleton can be reached through Instance() and which
 * address it gives. The helper classes put the singleton base behind other bases or record what
 * Instance() answers while an object is built and torn down. The pointer is state shared by the
 * whole process, so each test lets its own objects die before it ends; the next one relies on
 * finding none alive.
 */
#include "platform/Singleton.h"

#include <gtest/gtest.h>

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace {

// A polymorphic base before the singleton base, as with osg::Referenced.
struct Polymorphic {
    virtual ~Polymorphic() = default;
    virtual int Kind() const { return 1; }
    // Gives the base some size, so that a base laid out behind it would start at another address
    // than the whole object.
    double padding[3] = {};
};

class Manager : public Polymorphic, public Platform::Singleton<Manager> {
public:
    int Kind() const override { return 2; }
    std::string name = "manager";
};

// QObject first, as the program's window and service classes are.
class Service : public QObject, public Platform::Singleton<Service> {
public:
    int port = 4321;
};

// Records what T::Instance() answered at each step of making and destroying a T.
std::vector<std::string> g_steps;

// The bodies follow after Observed, because they call Observed::Instance() and need the complete
// class for it.
struct Member {
    Member();
    ~Member();
};

// C++ builds the singleton base first, then member, then runs the constructor body, and destroys
// in the reverse order. The instance must therefore be known before member exists and until after
// it is gone.
struct Observed : Platform::Singleton<Observed> {
    Observed() { g_steps.push_back(Instance() == this ? "body sees itself" : "body sees none"); }
    ~Observed() { g_steps.push_back(Instance() == this ? "~body sees itself" : "~body sees none"); }
    Member member;
};

Member::Member()
{
    // Only the pointer is tested: at this moment the Observed around this member is still
    // unfinished.
    g_steps.push_back(Observed::Instance() ? "member sees the instance" : "member sees none");
}

Member::~Member()
{
    g_steps.push_back(Observed::Instance() ? "~member sees the instance" : "~member sees none");
}

TEST(SingletonTest, InstanceIsNullBeforeAndAfter)
{
    EXPECT_EQ(Manager::Instance(), nullptr);
    {
        Manager manager;
        EXPECT_EQ(Manager::Instance(), &manager);
    }
    EXPECT_EQ(Manager::Instance(), nullptr);
    // A new instance may follow the destroyed one.
    auto again = std::make_optional<Manager>();
    // The object lives inside the optional's own storage, so its address is taken through the
    // optional.
    EXPECT_EQ(Manager::Instance(), &*again);
    again.reset();
    EXPECT_EQ(Manager::Instance(), nullptr);
}

TEST(SingletonTest, PointsAtTheWholeObjectBehindOtherBases)
{
    Manager manager;
    ASSERT_EQ(Manager::Instance(), &manager);
    EXPECT_EQ(Manager::Instance()->Kind(), 2);
    EXPECT_EQ(Manager::Instance()->name, "manager");

    Service service;
    ASSERT_EQ(Service::Instance(), &service);
    EXPECT_EQ(Service::Instance()->port, 4321);
    // Written through Instance() and read from the object itself, which shows that the QObject
    // part is reached correctly too.
    Service::Instance()->setObjectName("service");
    EXPECT_EQ(service.objectName(), "service");
}

TEST(SingletonTest, InstanceDuringConstructionAndDestruction)
{
    // The list is global and would still hold the steps of an earlier round when the tests are
    // repeated in one process.
    g_steps.clear();
    {
        Observed observed;
    }
    EXPECT_EQ(g_steps,
              (std::vector<std::string>{"member sees the instance", "body sees itself",
                                        "~body sees itself", "~member sees the instance"}));
    EXPECT_EQ(Observed::Instance(), nullptr);
}

TEST(SingletonTest, SecondLiveInstanceDies)
{
    // In this style the child process runs the test program anew up to the death statement instead
    // of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both objects are made in the child process only. The pattern is looked for in what the child
    // writes to standard error, so dying for another reason does not pass.
    EXPECT_DEATH(
        {
            Manager first;
            Manager second;
        },
        "!ms_Singleton");
    EXPECT_EQ(Manager::Instance(), nullptr); // the parent's state is untouched
}

} // namespace
