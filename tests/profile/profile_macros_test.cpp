// QMPROFILE_SCOPE and QMPROFILE_FUNCTION with profiling on here, and off in
// profile_macros_off.cpp, which is built with QUELLMOOR_PROFILE=0.
#include <QuellmoorCommon/profile/Profile.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "profile_fixture.h"

// From profile_macros_off.cpp: the same macros, switched off.
int workProfiledWithTheSwitchOff();

// The places a profiled function can be, each ending one QMPROFILE_FUNCTION() scope.
void updateWorld() {
    // This scope is opened first and so ends last. Locals are destroyed in reverse order, after
    // "inner" has already ended with its own block, which gives the records inner, second, first,
    // updateWorld.
    QMPROFILE_FUNCTION();
    QMPROFILE_SCOPE("first");
    QMPROFILE_SCOPE(std::string("second"));  // a second scope in the same block
    { QMPROFILE_SCOPE("inner"); }
}

void freeFunction() { QMPROFILE_FUNCTION(); }

namespace Physics {
void update() { QMPROFILE_FUNCTION(); }
}  // namespace Physics

namespace Audio {
void update() { QMPROFILE_FUNCTION(); }
}  // namespace Audio

// Each member gives the compiler a differently shaped signature to cut: plain, const, operator,
// static, and a lambda within a member.
struct World {
    void update() { QMPROFILE_FUNCTION(); }
    int read() const {
        QMPROFILE_FUNCTION();
        return 1;
    }
    World& operator+=(int) {
        QMPROFILE_FUNCTION();
        return *this;
    }
    static void create() { QMPROFILE_FUNCTION(); }
    void runLambda() {
        // The macro stands in the lambda's body and runLambda has no scope of its own, so one call
        // leaves one record, named after the lambda.
        const auto step = [](int) { QMPROFILE_FUNCTION(); };
        step(1);
    }
};

// Each instance needs a name of its own: tick(1) and tick(1.0f) must be told apart in the report.
template <typename T>
void tick(T) {
    QMPROFILE_FUNCTION();
}

template <typename T>
std::vector<T> makeMany() {
    QMPROFILE_FUNCTION();
    return {};
}

void handled(int) {}
// The declarator wraps the return type around the name, so the text before the first parenthesis
// is only "void". The returned pointer is there for the type's sake and is not called by these
// tests.
void (*handlerFor(int))(int) {
    QMPROFILE_FUNCTION();
    return handled;
}

namespace {

using Names = std::vector<std::string>;
using ProfileMacros = ProfileFixture;

TEST_F(ProfileMacros, EachMacroIsANamedScopeOfItsOwn) {
    updateWorld();
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (Names{"inner", "second", "first", "updateWorld"}));
}

struct SiteCase {
    const char* where;
    std::function<void()> call;
    std::string name;
};

// Each site is called twice and both records must carry the same name, the first from working it
// out and the second from the kept copy.
TEST_F(ProfileMacros, AFunctionScopeIsNamedByItsQualifiedName) {
    World world;
    const SiteCase cases[] = {
        {"a free function", freeFunction, "freeFunction"},
        {"a namespace's function", Physics::update, "Physics::update"},
        {"another namespace's of the same name", Audio::update, "Audio::update"},
        {"a member function", [&] { world.update(); }, "World::update"},
        {"a const member function", [&] { world.read(); }, "World::read"},
        {"an operator", [&] { world += 1; }, "World::operator+="},
        {"a static member function", World::create, "World::create"},
        {"a function returning a function pointer", [] { handlerFor(1); }, "handlerFor"},
#if defined(_MSC_VER) && !defined(__clang__)
        {"a template for int", [] { tick(1); }, "tick<int>"},
        {"the same template for float", [] { tick(1.0f); }, "tick<float>"},
        {"a template returning a template", [] { makeMany<int>(); }, "makeMany<int>"},
#else
        {"a template for int", [] { tick(1); }, "tick [T = int]"},
        {"the same template for float", [] { tick(1.0f); }, "tick [T = float]"},
        {"a template returning a template", [] { makeMany<int>(); }, "makeMany [T = int]"},
#endif
    };
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.where);
        // Drops records left by an earlier case, so that the save below holds this case's calls.
        QMPROFILE_CLEAR();
        c.call();
        c.call();  // the name is worked out by the first call and kept
        QMPROFILE_SAVE();
        const Names names = reportNames();
        // Guards the index below: with a single name, size() - 2 would wrap round to a huge
        // unsigned value.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names.back(), c.name);
        EXPECT_EQ(names[names.size() - 2], c.name);
        // Saves append, so without this a case that recorded nothing would find the names of the
        // case before it.
        std::filesystem::remove(kReportPath);
    }
}

TEST_F(ProfileMacros, ALambdaIsNamedWithinItsFunction) {
    World().runLambda();
    QMPROFILE_SAVE();
    const Names names = reportNames();
    ASSERT_EQ(names.size(), 1u);
    // The compiler's own name for the lambda, after the enclosing function's:
    // "World::runLambda()::<lambda(int)>" from GCC.
    EXPECT_EQ(names[0].rfind("World::runLambda", 0), 0u) << names[0];
    // The prefix check alone would also accept the enclosing function's bare name; the lambda must
    // add something to it.
    EXPECT_NE(names[0], "World::runLambda");
}

// The result 3 shows that the loop body still ran around the empty macros.
TEST_F(ProfileMacros, SwitchedOffTheyLeaveNoRecord) {
    EXPECT_EQ(workProfiledWithTheSwitchOff(), 3);
    QMPROFILE_SAVE();
    EXPECT_EQ(reportText(), "");
}

}  // namespace
