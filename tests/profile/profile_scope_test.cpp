// The scope profiler through the shipped library: the records scopes leave, the automatic save
// at 2000 records, and saves that cannot open or write the report.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "profile_fixture.h"
#if !defined(_WIN32)
#include "file_size_limit.h"
#endif

namespace {

using Names = std::vector<std::string>;

// Checked at compile time: neither a scope nor its data can be made without arguments.
static_assert(!std::is_default_constructible_v<QMProfileScope>);
static_assert(!std::is_default_constructible_v<QMProfileScopeData>);

// The two messages tell apart a report that could not be opened from one that opened but refused
// the bytes. Tests compare them whole, line end included, so a message printed twice fails too.
const std::string kOpenFailure = "Failed to open file for writing: " + kReportPath + "\n";
const std::string kWriteFailure = "Failed to write file: " + kReportPath + "\n";

class ProfileScope : public ProfileFixture {};

// A record is made when a scope ends, not when it starts, so the enclosing scope comes last
// although it began first.
TEST_F(ProfileScope, NestedScopesLeaveTheInnerRecordFirst) {
    {
        QMProfileScope outer("outer");
        { QMProfileScope inner("inner"); }
        { QMProfileScope sibling("sibling"); }
    }
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (Names{"inner", "sibling", "outer"}));

    const std::vector<std::string> lines = reportLines();
    const double inner = millisecondsOf(lines[0]);
    const double outer = millisecondsOf(lines[2]);
    EXPECT_GE(inner, 0.0);
    // Equality is allowed because both times are rounded to six digits in the report. Rounding can
    // make them equal but cannot reverse their order.
    EXPECT_GE(outer, inner) << "the outer scope encloses the inner one";
}

TEST_F(ProfileScope, AnEmptyNameIsRecordedEmpty) {
    endScopes("", 1);
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), Names{""});
}

TEST_F(ProfileScope, ACopyHasTheSameNameAndStart) {
    QMProfileScope original("copied");
    QMProfileScope copy(original);
    EXPECT_EQ(copy.name, "copied");
    EXPECT_EQ(copy.startTime, original.startTime);

    QMProfileScope assigned("assigned");
    // Assignment replaces both the name and the start, so nothing of "assigned" is left.
    assigned = original;
    EXPECT_EQ(assigned.name, "copied");
    EXPECT_EQ(assigned.startTime, original.startTime);

    // The original is read after the move on purpose: its name must still be there, since its own
    // destructor will record it.
    QMProfileScope moved(std::move(original));
    EXPECT_EQ(original.name, "copied") << "a moved scope is copied, never emptied";
}

// Four objects mean four destructors and four records. The name "assigned" does not appear,
// because it was overwritten before its scope ended.
TEST_F(ProfileScope, EachCopyLeavesItsOwnRecord) {
    {
        QMProfileScope original("copied");
        QMProfileScope copy(original);
        QMProfileScope assigned("assigned");
        assigned = original;
        QMProfileScope moved(std::move(original));
    }
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (Names{"copied", "copied", "copied", "copied"}));
}

// Checks both sides of the limit: 1999 ends write no file, and the next one has written all 2000
// lines by the time it returns.
TEST_F(ProfileScope, The2000thScopeEndSavesWithinItsDestructor) {
    endScopes("early", 1999);
    EXPECT_FALSE(reportExists());

    endScopes("2000th", 1);
    const Names names = reportNames();
    ASSERT_EQ(names.size(), 2000u);
    EXPECT_EQ(names.front(), "early");
    EXPECT_EQ(names.back(), "2000th");

    // Saving again adds no lines if the automatic save emptied the store.
    QMPROFILE_SAVE();
    EXPECT_EQ(reportLines().size(), 2000u) << "the automatic save left records in the store";
    // The count must start again from zero after a save: 1999 more ends leave the report at 2000
    // lines, and one more brings it to 4000.
    endScopes("later", 1999);
    EXPECT_EQ(reportLines().size(), 2000u);
    endScopes("later", 1);
    EXPECT_EQ(reportLines().size(), 4000u);
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(ProfileScope, ClearStartsTheStoreAfresh) {
    QMPROFILE_CLEAR();
    // Without the reset, these 1500 and the 1999 below would pass 2000 together and trigger a
    // save.
    endScopes("cleared", 1500);
    QMPROFILE_CLEAR();
    endScopes("kept", 1999);
    EXPECT_FALSE(reportExists()) << "the count went on across the clear";
    endScopes("kept", 1);
    const Names names = reportNames();
    ASSERT_EQ(names.size(), 2000u);
    EXPECT_EQ(names.front(), "kept");
}

TEST_F(ProfileScope, SaveKeepsRecordsWhenTheReportCannotBeOpened) {
    // A folder where the report should be cannot be opened as a file.
    ASSERT_TRUE(std::filesystem::create_directory(kReportPath));
    // Numbered names let the final check find a lost, doubled or reordered record, which equal
    // names would hide.
    for (int i = 0; i < 1999; ++i) endScopes("scope " + std::to_string(i), 1);
    EXPECT_EQ(takeErrors(), "");

    endScopes("scope 1999", 1);
    EXPECT_EQ(takeErrors(), kOpenFailure);
    // The failed save kept its 2000 records, so the store is still at the limit and this end tries
    // again.
    endScopes("scope 2000", 1);
    EXPECT_EQ(takeErrors(), kOpenFailure) << "the 2001st scope end retries the save";

    // Removes only an empty folder, so this also checks that the failed saves left nothing inside
    // it.
    ASSERT_TRUE(std::filesystem::remove(kReportPath));
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), "");
    const Names names = reportNames();
    ASSERT_EQ(names.size(), 2001u);
    for (int i = 0; i < 2001; ++i) {
        ASSERT_EQ(names[i], "scope " + std::to_string(i));
    }
}

TEST_F(ProfileScope, SaveKeepsRecordsWhenTheReportCannotBeWritten) {
#if defined(_WIN32)
    GTEST_SKIP() << "makes writes fail with a file size limit (setrlimit), which Windows lacks";
#else
    endScopes("a", 1);
    endScopes("b", 1);
    {
        // With a limit of 0 the report can still be opened, but its first byte is refused, which
        // leads to the write message rather than the open one. The limit ends with the block,
        // before the retry.
        FileSizeLimit noRoom(0);
        QMPROFILE_SAVE();
    }
    EXPECT_EQ(takeErrors(), kWriteFailure);

    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), "");
    EXPECT_EQ(reportNames(), (Names{"a", "b"}));
#endif
}

#if !defined(_WIN32)
struct NotARegularFile {
    const char* what;
    bool (*make)();
    bool withReader;
};

bool makeFifo() { return mkfifo("qmprofile.txt", 0600) == 0; }
// Opening /dev/full succeeds and writing to it fails, so expecting the open message shows that the
// device is refused before any write.
bool linkToDevice() { return symlink("/dev/full", "qmprofile.txt") == 0; }
#endif

// Opening a FIFO for writing normally blocks until it has a reader. A save must refuse such a
// report at once, whether or not a reader is there, and keep its records.
TEST_F(ProfileScope, ANonRegularReportFailsAtOnce) {
#if defined(_WIN32)
    GTEST_SKIP() << "makes FIFOs and links to devices, which Windows lacks";
#else
    const NotARegularFile cases[] = {{"a FIFO without a reader", makeFifo, false},
                                     {"a FIFO with a reader", makeFifo, true},
                                     {"a link to a device", linkToDevice, false}};
    for (const NotARegularFile& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        int reader = -1;
        if (c.withReader) {
            // O_NONBLOCK lets the reading end open at once although nobody has the FIFO open for
            // writing.
            reader = open("qmprofile.txt", O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        }
        endScopes("kept", 2);
        // Runs on another thread so that a save stuck in open can be noticed and released from
        // here.
        std::future<void> save = std::async(std::launch::async, [] { QMPROFILE_SAVE(); });
        if (save.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A reader lets the stuck open return, so the test fails instead of hanging.
            reader = open("qmprofile.txt", O_RDONLY | O_NONBLOCK);
            // The save must be over before the captured errors are read and the report is
            // unlinked.
            save.wait();
            ADD_FAILURE() << "the save waited on the report";
        }
        if (reader >= 0) close(reader);
        EXPECT_EQ(takeErrors(), kOpenFailure);

        // Removes the FIFO or the link itself, not the device it points to. The next save can then
        // make a regular file, which must receive the two kept records.
        ASSERT_EQ(unlink("qmprofile.txt"), 0);
        QMPROFILE_SAVE();
        EXPECT_EQ(takeErrors(), "");
        EXPECT_EQ(reportNames(), (Names{"kept", "kept"}));
        // Frees the name for the next case, as mkfifo and symlink both fail on one that exists.
        ASSERT_EQ(unlink("qmprofile.txt"), 0);
    }
#endif
}

#if !defined(_WIN32)
// A link in the report's folder; `foreign` links belong to another user (made as root).
struct LinkStep {
    const char* name;
    const char* target;
    bool foreign;
};

struct LinkCase {
    const char* what;
    std::vector<LinkStep> links;  // qmprofile.txt first
    const char* reached;          // the file the links end at, made beforehand unless dangling
    bool dangling;
    // Whether the save should reach the file through the links; otherwise it must fail to open the
    // report and keep its records.
    bool followed;
};

// Another user's id for lchown: only root may give a link away.
constexpr uid_t kOtherUser = 54321;
#endif

// A report is reached through links only when every link in the chain is the user's own and the
// file at the end exists. One foreign link anywhere, or a dangling end, makes the save fail
// without creating or changing the target.
TEST_F(ProfileScope, OnlyTheUsersOwnLinksAreFollowed) {
#if defined(_WIN32)
    GTEST_SKIP() << "makes symbolic links owned by other users, which needs POSIX and root";
#else
    const LinkCase cases[] = {
        {"an own link", {{"qmprofile.txt", "target.txt", false}}, "target.txt", false, true},
        {"an own link into a folder",
         {{"qmprofile.txt", "folder/target.txt", false}},
         "folder/target.txt",
         false,
         true},
        {"two own links",
         {{"qmprofile.txt", "middle", false}, {"middle", "target.txt", false}},
         "target.txt",
         false,
         true},
        {"an own dangling link",
         {{"qmprofile.txt", "target.txt", false}},
         "target.txt",
         true,
         false},
        {"another user's link",
         {{"qmprofile.txt", "target.txt", true}},
         "target.txt",
         false,
         false},
        {"another user's dangling link",
         {{"qmprofile.txt", "target.txt", true}},
         "target.txt",
         true,
         false},
        {"an own link to another user's link",
         {{"qmprofile.txt", "middle", false}, {"middle", "target.txt", true}},
         "target.txt",
         false,
         false},
    };
    const std::string earlier = "earlier : 1\n";
    // Works on the current directory, which the fixture has set to the test's scratch folder.
    // Links are removed themselves, not followed.
    const auto removeEverything = [] {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            std::filesystem::remove_all(entry.path());
        }
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(std::filesystem::create_directory("folder"));
        // Made by its direct path before any link exists. A dangling case skips it, so a file
        // found there later can only have come from the save.
        if (!c.dangling) std::ofstream(c.reached, std::ios::binary) << earlier;
        bool madeForeign = true;
        for (const LinkStep& link : c.links) {
            ASSERT_EQ(symlink(link.target, link.name), 0);
            // lchown changes the owner of the link and not of its target; -1 leaves the group
            // alone.
            if (link.foreign) madeForeign = madeForeign && lchown(link.name, kOtherUser, -1) == 0;
        }
        // Skipping ends the whole test, but the four cases with only own links come first in the
        // table and have been checked by then.
        if (!madeForeign) {
            removeEverything();
            GTEST_SKIP() << "lchown to another user needs root";
        }

        endScopes("kept", 2);
        QMPROFILE_SAVE();
        if (c.followed) {
            EXPECT_EQ(takeErrors(), "");
            EXPECT_EQ(reportNames(), (Names{"earlier", "kept", "kept"}));
        } else {
            EXPECT_EQ(takeErrors(), kOpenFailure);
            // A dangling target must still be absent and an existing one still present.
            EXPECT_EQ(std::filesystem::exists(c.reached), !c.dangling)
                << "a file was made through a link";
            if (!c.dangling) {
                std::ifstream reached(c.reached, std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reached), {}), earlier);
            }
            // The records stay: a report of the process's own takes them.
            ASSERT_EQ(unlink("qmprofile.txt"), 0);
            // With the first link gone, this save makes a plain file, and the two records show
            // that the refused save dropped nothing.
            QMPROFILE_SAVE();
            EXPECT_EQ(takeErrors(), "");
            EXPECT_EQ(reportNames(), (Names{"kept", "kept"}));
        }
        // The next case creates "folder" and the links again, which fails if the names are still
        // taken.
        removeEverything();
    }
#endif
}

// With nothing to write, a save still opens the report and so creates it.
TEST_F(ProfileScope, SaveOfAnEmptyStoreCreatesAnEmptyReport) {
    QMPROFILE_SAVE();
    EXPECT_TRUE(reportExists());
    EXPECT_EQ(reportText(), "");
}

TEST_F(ProfileScope, SavesAppendAfterWhatTheReportAlreadyHolds) {
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // first save appends to it.
    std::ofstream(kReportPath) << "earlier run : 1\n";
    endScopes("first save", 1);
    QMPROFILE_SAVE();
    endScopes("second save", 1);
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (Names{"earlier run", "first save", "second save"}));
}

// Names are not escaped, so a line break in one splits its record: two records give three lines,
// and "two" stands alone without a duration. Whole lines are checked here because "two" cannot be
// read back as a record.
TEST_F(ProfileScope, NamesAreWrittenRawWhateverTheyHold) {
    endScopes("a : b", 1);
    endScopes("two\nlines", 1);
    QMPROFILE_SAVE();
    const std::vector<std::string> lines = reportLines();
    ASSERT_EQ(lines.size(), 3u);
    // Only the start is compared, since the duration after it is really measured and differs
    // between runs.
    EXPECT_EQ(lines[0].rfind("a : b : ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2].rfind("lines : ", 0), 0u) << lines[2];
}

}  // namespace
