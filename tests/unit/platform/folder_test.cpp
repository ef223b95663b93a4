// The platform layer as the layers above use it, on whichever system it is built for: folders
// walked by handle (links refused below the trusted part), files replaced whole, the log file
// appended to and recognised after a rename. Only std and the layer: the same file runs on Linux
// and, cross-built, under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "platform/folder.h"
#include "platform/process.h"

namespace {
namespace fs = std::filesystem;
using syncservice::platform::AppendFile;
using syncservice::platform::Folder;

// Reads the whole file as bytes; binary mode keeps the "\r\n" pairs the tests compare on every
// system.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own folder under the temporary folder, named by process id and test name, so
// concurrent runs and separate tests never share files.
struct Scratch : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ssplatform-" + std::to_string(syncservice::platform::processId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that stopped before TearDown, so
        // create_directories starts from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The folder `dir`, opened one name at a time from the top of its file system.
    Folder open(const fs::path& path) const {
        std::error_code ec;
        // lexically_normal drops "." and ".." elements, so every name walked below is a real child
        // of the one before.
        const fs::path absolute = fs::absolute(path).lexically_normal();
        Folder f = Folder::top(absolute, ec);
        EXPECT_FALSE(ec) << ec.message();
        // relative_path holds every name below the root that Folder::top opened, walked top down.
        for (const auto& name : absolute.relative_path()) {
            // A trailing separator shows up as an empty element during path iteration; it names no
            // child.
            if (name.empty()) continue;
            // Follow is used here because the scratch folder itself is the trusted part: links
            // along the temporary path must not stop the walk. EXPECT rather than ASSERT, since a
            // fatal gtest assertion cannot be used in a function returning a value.
            f = f.child(name.string(), Folder::Links::Follow, ec);
            EXPECT_FALSE(ec) << name << ": " << ec.message();
        }
        return f;
    }
};

TEST_F(Scratch, FolderMakesWritesRenamesListsAndRemoves) {
    const Folder at = open(dir);
    ASSERT_FALSE(at.makeFolder("sub"));
    // Results are error codes where a false value means success; a second makeFolder of the same
    // name reports file_exists.
    EXPECT_EQ(at.makeFolder("sub"), std::errc::file_exists);
    ASSERT_FALSE(at.createFile("a.tmp", "first"));
    EXPECT_EQ(at.createFile("a.tmp", "again"), std::errc::file_exists) << "an existing file is never overwritten";
    EXPECT_EQ(slurp(dir / "a.tmp"), "first");
    ASSERT_FALSE(at.createFile("b.jpg", "old"));
    { const auto rc = at.rename("a.tmp", "b.jpg"); ASSERT_FALSE(rc) << rc.message(); }  // replaces what is there
    EXPECT_EQ(slurp(dir / "b.jpg"), "first");
    EXPECT_FALSE(fs::exists(dir / "a.tmp"));

    auto entries = at.list();
    // The listing may include the "." and ".." entries, so they are dropped before counting.
    std::erase_if(entries, [](const Folder::Entry& e) { return e.name == "." || e.name == ".."; });
    // No order is given for list(), so entries are sorted by name before they are compared by
    // position.
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "b.jpg");
    EXPECT_EQ(entries[0].kind, Folder::Kind::File);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_EQ(entries[1].kind, Folder::Kind::Folder);

    std::error_code ec;
    const Folder sub = at.child("sub", Folder::Links::Refuse, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_FALSE(sub.createFile("inner.jpg", "x"));
    // removeFolder refuses a folder that still holds inner.jpg.
    EXPECT_EQ(at.removeFolder("sub"), std::errc::directory_not_empty);
    // A true result here is an error: remove() fails on a folder and the folder stays, as the next
    // line checks.
    EXPECT_TRUE(at.remove("sub")) << "remove() must not take a folder";
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    // The file is removed through the child's own handle, after which removeFolder on the parent
    // succeeds.
    ASSERT_FALSE(sub.remove("inner.jpg"));
    EXPECT_FALSE(at.removeFolder("sub"));
    EXPECT_FALSE(at.remove("b.jpg"));
    EXPECT_EQ(at.remove("b.jpg"), std::errc::no_such_file_or_directory);
    // A missing child still yields a Folder, whose listing is empty, with the error set in ec.
    EXPECT_EQ(at.child("missing", Folder::Links::Refuse, ec).list().size(), 0u);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(Scratch, LinksAreRefusedWhereAsked) {
    fs::create_directories(dir / "target");
    std::error_code ec;
    fs::create_directory_symlink(dir / "target", dir / "link", ec);
    // Systems that cannot make a folder link here skip the test rather than fail it.
    if (ec) GTEST_SKIP() << "this system makes no folder link here: " << ec.message();
    const Folder at = open(dir);
    EXPECT_TRUE(at.isLink("link"));
    EXPECT_FALSE(at.isLink("target"));
    (void)at.child("link", Folder::Links::Refuse, ec);
    EXPECT_TRUE(ec) << "a link below the trusted folder must not be followed";
    // With Follow the link opens its target, so a file created through it lands in target.
    const Folder followed = at.child("link", Folder::Links::Follow, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_FALSE(followed.createFile("via.jpg", "x"));
    EXPECT_TRUE(fs::exists(dir / "target" / "via.jpg"));
    // Removing the link takes the link, never what it points to.
    EXPECT_FALSE(at.remove("link"));
    EXPECT_TRUE(fs::exists(dir / "target" / "via.jpg"));
}

TEST_F(Scratch, ReplaceFileContentSwapsTheWholeFile) {
    const fs::path file = dir / "Pexallk32.dll";
    // nullopt leaves the permissions unset; the second call passes 0600, and a shorter content
    // must leave no tail of the old one.
    ASSERT_FALSE(syncservice::platform::replaceFileContent(file, "[CONEXAO]\r\nUSUARIO=a\r\n", std::nullopt));
    EXPECT_EQ(slurp(file), "[CONEXAO]\r\nUSUARIO=a\r\n");
    ASSERT_FALSE(syncservice::platform::replaceFileContent(file, "shorter", fs::perms(0600)));
    EXPECT_EQ(slurp(file), "shorter");
    ASSERT_FALSE(syncservice::platform::replaceFileContent(file, "again", std::nullopt));
    EXPECT_EQ(slurp(file), "again");
    // Nothing left beside it: the temporary files are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // A missing parent folder is an error; nothing is created.
    EXPECT_TRUE(syncservice::platform::replaceFileContent(dir / "missing" / "f", "x", std::nullopt));
}

TEST_F(Scratch, AppendFileKnowsWhenItsNameWasTakenAway) {
    const fs::path log = dir / "Log_1_2026.txt";
    AppendFile file;
    ASSERT_TRUE(file.open(log));
    file.append("one\r\n");
    file.append("two\r\n");
    // isNamedBy checks whether the path still names the file held open.
    EXPECT_TRUE(file.isNamedBy(log));
    EXPECT_EQ(slurp(log), "one\r\ntwo\r\n");
    // The administrator's rotation: renamed away while open.
    fs::rename(log, dir / "rotated.txt");
    EXPECT_FALSE(file.isNamedBy(log));
    // The open handle keeps writing to the renamed file, which holds all three lines.
    file.append("three\r\n");
    EXPECT_EQ(slurp(dir / "rotated.txt"), "one\r\ntwo\r\nthree\r\n");
    // Reopening the old name starts a new, empty file, so it holds only "four".
    ASSERT_TRUE(file.open(log));
    file.append("four\r\n");
    EXPECT_EQ(slurp(log), "four\r\n");
    file.close();
    // Opening fails when the parent folder does not exist.
    EXPECT_FALSE(file.open(dir / "missing" / "Log.txt"));
}

TEST(Process, ExecutableAndSystemFolderAreAbsolute) {
    EXPECT_TRUE(syncservice::platform::executablePath().is_absolute());
    EXPECT_TRUE(fs::exists(syncservice::platform::executablePath()));
    EXPECT_TRUE(syncservice::platform::systemConfigFolder().is_absolute());
}

}  // namespace
