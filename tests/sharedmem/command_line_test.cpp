// The Windows command line a peer process or qmtool's second run is started with: each argument
// quoted so the child splits the line back into exactly the arguments given.
#include <QuellmoorCommon/sharedmem/detail/win32/command_line.h>
#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

#include <string>
#include <vector>

namespace {

using quellmoor::sharedmem::commandLineOf;
using quellmoor::sharedmem::quotedArgument;

struct QuotingCase {
    const char* argument;
    const char* quoted;
};

// Backslashes only count before a quote: there they are doubled, and the quote gets one more.
const QuotingCase kCases[] = {
    {"", R"("")"},
    {"plain", R"("plain")"},
    {"two words", R"("two words")"},
    {"\ttab and  spaces ", "\"\ttab and  spaces \""},
    {R"(say "hi")", R"("say \"hi\"")"},
    {R"(")", R"("\"")"},
    {R"("")", R"("\"\"")"},
    {R"(C:\folder\)", R"("C:\folder\\")"},  // a trailing backslash before the closing quote
    {R"(C:\two\\)", R"("C:\two\\\\")"},     // two of them
    {R"(a\b\\c)", R"("a\b\\c")"},           // inside, literal
    {R"(a\"b)", R"("a\\\"b")"},             // one before a quote
    {R"(a\\"b)", R"("a\\\\\"b")"},          // two before a quote
    {R"(\)", R"("\\")"},
    {R"(%PATH% ^& | < >)", R"("%PATH% ^& | < >")"},  // the shell's characters: no shell here
};

TEST(CommandLine, EachArgumentIsQuotedForTheChildsRuntime) {
    for (const QuotingCase& c : kCases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quotedArgument(c.argument), c.quoted);
    }
}

TEST(CommandLine, TheProgramAndItsArgumentsAreOneSpaceApart) {
    EXPECT_EQ(commandLineOf(R"(C:\tools\qmtool.exe)", {}), R"("C:\tools\qmtool.exe")");
    EXPECT_EQ(commandLineOf("peer.exe", {"shm", "", R"(x\)", "a b"}),
              R"("peer.exe" "shm" "" "x\\" "a b")");
}

#if defined(_WIN32)
std::wstring widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Windows' own splitting of a command line, which follows the C runtime's rules for arguments.
TEST(CommandLine, WindowsSplitsTheLineBackIntoTheArguments) {
    std::vector<std::string> arguments;
    for (const QuotingCase& c : kCases) arguments.push_back(c.argument);
    const std::string line = commandLineOf(R"(C:\some folder\peer.exe)", arguments);
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(widened(line).c_str(), &count);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1) << line;
    EXPECT_EQ(std::wstring(split[0]), widened(R"(C:\some folder\peer.exe)"));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        EXPECT_EQ(std::wstring(split[i + 1]), widened(arguments[i])) << "argument " << i;
    }
    LocalFree(split);
}
#endif

}  // namespace
