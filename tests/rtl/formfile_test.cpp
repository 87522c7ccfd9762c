// Forms saved to files: replaced in one step, and a failed save leaves the old file whole.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "velmysql/rtl/formfile.h"

namespace velmysql {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory from mkdtemp. TearDown first gives it back mode 0755, because
// the failure test leaves it at 0555 and remove_all could not delete its entries otherwise.
class FormFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vel-formfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
    }
    // Counts the directory's entries. Tests use the count to check that a save left nothing beside
    // the target.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
    std::string dir;
};

TEST_F(FormFileTest, SaveCreatesAndReplacesKeepingTheMode) {
    const std::string path = dir + "/f.dfm";
    SaveTextFile(path, "one\n");
    EXPECT_EQ(ReadTextFile(path), "one\n");
    // The replacement below must keep this 0600 mode rather than get a default one. The embedded
    // NUL checks that the content is written by length.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    SaveTextFile(path, std::string("two\0bytes", 9));
    EXPECT_EQ(ReadTextFile(path), std::string("two\0bytes", 9));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The 07777 mask drops the file-type bits and keeps only the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(), 1u) << "no temporary file left";
    EXPECT_THROW(ReadTextFile(dir + "/missing"), EReadError);
}

TEST_F(FormFileTest, AFailedSaveLeavesTheOldFileAndNoTemporary) {
    const std::string path = dir + "/f.dfm";
    SaveTextFile(path, "old form\n");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    // Root writes anywhere: the save runs in a child that has become nobody.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, since a process that is no longer root may not
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        try {
            SaveTextFile(path, "new form\n");
        } catch (const EWriteError& e) {
            const std::string want = "Cannot save " + path + ": Permission denied";
            _exit(e.what() == want ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save succeeded, 2: another message, 3: could not drop root";
    EXPECT_EQ(ReadTextFile(path), "old form\n");
    EXPECT_EQ(Entries(), 1u);
    // A target that is a directory: the rename fails, the temporary goes.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    fs::create_directory(dir + "/sub");
    EXPECT_THROW(SaveTextFile(dir + "/sub", "x"), EWriteError);
    // The two entries are f.dfm and the directory sub, so the failed rename left no temporary
    // file.
    EXPECT_EQ(Entries(), 2u);
}

}  // namespace
}  // namespace velmysql
