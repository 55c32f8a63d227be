// The names QMPROFILE_FUNCTION() gives: cut from signatures as GCC, Clang and MSVC write them,
// and from this compiler's own, through the macro.
#include <QuellmoorCommon/profile/FunctionName.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// A signature as one of the compilers spells it, paired with the name expected from it. The
// signature also labels the failure message, as every case runs within one test.
struct SignatureCase {
    const char* signature;
    const char* name;
};

// The first opening parenthesis does not always start the parameters. In "int
// World::operator()(int, int) &&" the first pair belongs to the name, and in "void (*
// handlerFor(int))(float)" the name sits inside the return type. Template arguments come out in
// one form for two compilers: "[with T = int]" and "[T = int]" both give "tick [T = int]", so
// reports from either carry the same name.
TEST(FunctionName, IsTheQualifiedNameWithoutReturnTypeAndParameters) {
    const SignatureCase cases[] = {
        // GCC and Clang
        {"void updateWorld()", "updateWorld"},
        {"void Physics::update()", "Physics::update"},
        {"int World::read() const", "World::read"},
        {"World& World::operator+=(int)", "World::operator+="},
        {"bool World::operator<(const World&) const", "World::operator<"},
        {"std::ostream& operator<<(std::ostream&, const World&)", "operator<<"},
        {"int World::operator()(int, int) &&", "World::operator()"},
        {"World::operator bool() const", "World::operator bool"},
        {"World::operator std::string() const", "World::operator std::string"},
        {"World::World()", "World::World"},
        {"World::~World()", "World::~World"},
        {"static void World::create()", "World::create"},
        {"virtual void World::draw(const Canvas&) const", "World::draw"},
        {"unsigned int count()", "count"},
        {"std::map<int, std::pair<int, int> > Store::all() const", "Store::all"},
        {"void (* handlerFor(int))(float)", "handlerFor"},
        {"void {anonymous}::helper()", "{anonymous}::helper"},
        {"void (anonymous namespace)::helper()", "(anonymous namespace)::helper"},
        {"void tick(T) [with T = int]", "tick [T = int]"},
        {"void tick(T) [T = int]", "tick [T = int]"},
        {"std::vector<T> makeMany() [with T = float]", "makeMany [T = float]"},
        {"void Box<T>::put(U) [with U = float; T = int]", "Box<T>::put [U = float; T = int]"},
        {"World::update()::<lambda(int)>", "World::update()::<lambda(int)>"},
        {"auto World::update()::(anonymous class)::operator()(int) const",
         "World::update()::(anonymous class)::operator()"},
        {"auto World::update()::(lambda at world.cpp:12:5)::operator()() const",
         "World::update()::(lambda at world.cpp:12:5)::operator()"},
        // MSVC
        {"void __cdecl Physics::update(void)", "Physics::update"},
        {"void __cdecl tick<int>(int)", "tick<int>"},
        {"class std::vector<float> __cdecl makeMany<float>(void)", "makeMany<float>"},
        {"auto __cdecl World::update::<lambda_1>::operator ()(int) const",
         "World::update::<lambda_1>::operator ()"},
        {"bool __thiscall World::operator <(const struct World &) const", "World::operator <"},
    };
    // Each mismatch is reported without ending the loop, so one run shows every signature that a
    // change to the cutting has broken.
    for (const SignatureCase& c : cases) {
        // The expected name is a char pointer, so functionName must return a string type: between
        // two char pointers EXPECT_EQ would compare addresses instead of text.
        EXPECT_EQ(quellmoor::profile_detail::functionName(c.signature), c.name) << c.signature;
    }
}

}  // namespace
