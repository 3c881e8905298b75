// The persistent folder's atomic write: a write stopped at any step leaves
// the old file whole, and a finished one leaves the new file whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/chibi-files-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Fails (as an I/O error) or "dies" (the process stops: nothing after the
// step runs, not even the clean-up) at one step of the write.
class StoppingFs : public PosixFileSystem {
public:
    enum Step { None, AtCreate, AtWrite, AtFlush, AtClose, AtRename } at = None;
    bool die = false;  // true: a crash; false: an error reported
    struct Died {};
    int CreateTemp(const std::string& p, std::string& e) override {
        if (Hit(AtCreate, e)) return -1;
        return PosixFileSystem::CreateTemp(p, e);
    }
    bool WriteAll(int fd, const std::string& d, std::string& e) override {
        if (at == AtWrite) {
            // Half the text reaches the disk first.
            PosixFileSystem::WriteAll(fd, d.substr(0, d.size() / 2), e);
            if (Hit(AtWrite, e)) return false;
        }
        return PosixFileSystem::WriteAll(fd, d, e);
    }
    bool Flush(int fd, std::string& e) override { return !Hit(AtFlush, e) && PosixFileSystem::Flush(fd, e); }
    bool Close(int fd, std::string& e) override {
        if (at == AtClose && !die) PosixFileSystem::Close(fd, e);
        return !Hit(AtClose, e) && PosixFileSystem::Close(fd, e);
    }
    bool Rename(const std::string& a, const std::string& b, std::string& e) override {
        return !Hit(AtRename, e) && PosixFileSystem::Rename(a, b, e);
    }

private:
    bool Hit(Step s, std::string& e) {
        if (at != s) return false;
        if (die) throw Died{};
        e = "injected I/O error";
        return true;
    }
};

// Whether a temporary file of an atomic write is left in `dir`.
bool TempLeft(const std::string& dir) {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (files::IsTempName(e.path().filename().string())) return true;
    return false;
}

}  // namespace

TEST(AtomicWrite, WritesTheWholeTextAndLeavesNoTemporaryFile) {
    TempDir d;
    std::string p = d.path + "/Save.data";
    ASSERT_TRUE(files::WriteAllTextAtomic(p, "old"));
    ASSERT_TRUE(files::WriteAllTextAtomic(p, "new text"));
    EXPECT_EQ(files::ReadAllText(p), "new text");
    EXPECT_FALSE(TempLeft(d.path));
}

TEST(AtomicWrite, AStopAtAnyStepBeforeTheRenameKeepsTheOldFile) {
    const StoppingFs::Step steps[] = {StoppingFs::AtCreate, StoppingFs::AtWrite, StoppingFs::AtFlush, StoppingFs::AtClose,
                                      StoppingFs::AtRename};
    for (bool die : {true, false}) {
        for (auto step : steps) {
            SCOPED_TRACE(std::string(die ? "crash" : "error") + " at step " + std::to_string(int(step)));
            TempDir d;
            std::string p = d.path + "/Save.data";
            ASSERT_TRUE(files::WriteAllTextAtomic(p, "{\"gold\":100}"));
            StoppingFs sfs;
            sfs.at = step;
            sfs.die = die;
            files::SetFileSystem(&sfs);
            WriteResult r;
            bool died = false;
            try {
                r = files::WriteAllTextAtomic(p, "{\"gold\":250,\"much\":\"longer text\"}");
            } catch (const StoppingFs::Died&) {
                died = true;
            }
            files::SetFileSystem(nullptr);
            EXPECT_EQ(died, die);
            if (!die) {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.error, "injected I/O error");
                EXPECT_FALSE(TempLeft(d.path));  // cleaned up after an error
            }
            EXPECT_EQ(files::ReadAllText(p), "{\"gold\":100}");
        }
    }
}

TEST(Files, ReadRefusesMissingDirectoriesAndOversizedFiles) {
    TempDir d;
    EXPECT_FALSE(files::ReadAllText(d.path + "/none").has_value());
    EXPECT_FALSE(files::ReadAllText(d.path).has_value());  // a folder, not a file
    std::string p = d.path + "/big";
    ASSERT_TRUE(files::WriteAllTextAtomic(p, std::string(4096, 'x')));
    EXPECT_FALSE(files::ReadAllText(p, 1000).has_value());
    EXPECT_EQ(files::ReadAllText(p, 4096)->size(), 4096u);
}

TEST(Files, PersistentFolderIsCreatedAndHonoursXdg) {
    TempDir d;
    setenv("XDG_DATA_HOME", d.path.c_str(), 1);
    EXPECT_EQ(files::DefaultDataPath(), d.path + "/chibicup");
    files::SetPersistentDataPath(d.path + "/nested/data/");
    EXPECT_EQ(files::PersistentDataPath(), d.path + "/nested/data");
    EXPECT_TRUE(fs::is_directory(d.path + "/nested/data"));
}
