// The persistent folder's atomic write: a write stopped at any step leaves
// the old file whole, and a finished one leaves the new file whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// A text handed over in parts of a fixed size.
class Parts : public TextParts {
public:
    Parts(std::string text, size_t part) : text_(std::move(text)), part_(part) {}
    std::string_view Next() override {
        std::string_view p = std::string_view(text_).substr(std::min(at_, text_.size()), part_);
        at_ += p.size();
        return p;
    }

private:
    std::string text_;
    size_t part_, at_ = 0;
};

WriteResult WriteOverSpare(const std::string& path, const std::string& text) {
    Parts parts(text, 4096);
    return files::WriteAllTextAtomicOverSpare(path, parts);
}

ino_t InodeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Slurp(const std::string& path) { return files::ReadAllText(path).value_or("<unreadable>"); }

// The names in `dir` that are temporary ones.
std::vector<std::string> Temps(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (files::IsTempName(e.path().filename().string())) out.push_back(e.path().string());
    return out;
}

}  // namespace

// The save's write keeps the file it replaced and writes the next text over
// it: each text is whole in place, longer or shorter than the one before,
// and at most one temporary name stands beside it, never the file in place.
TEST(AtomicWrite, AWriteOverTheKeptFileLeavesEachTextWhole) {
    TempDir d;
    const std::string p = d.path + "/Save.data";
    const std::string texts[] = {std::string(100000, 'a'), "short", std::string(300001, 'c'), std::string(70000, 'd'),
                                 ""};
    ino_t before = 0;
    for (const std::string& text : texts) {
        ASSERT_TRUE(WriteOverSpare(p, text));
        EXPECT_EQ(Slurp(p), text);
        const std::string spare = files::SpareOf(p);
        if (before) {
            ASSERT_FALSE(spare.empty());
            EXPECT_EQ(InodeOf(spare), before) << "the kept file is the one replaced";
        }
        EXPECT_NE(InodeOf(p), InodeOf(spare));
        EXPECT_LE(Temps(d.path).size(), 1u);
        before = InodeOf(p);
    }
    files::DropSpares();
    EXPECT_TRUE(Temps(d.path).empty());
    EXPECT_EQ(Slurp(p), "");
}

// Whatever stands at the kept file's name by the next write (another file,
// a link out of the folder, a second name of a file, a FIFO, nothing), the
// write never goes through it; and a target another program replaced is not
// kept (it may be that program's open file).
TEST(AtomicWrite, AWriteOverTheKeptFileNeverWritesThroughAnythingElse) {
    enum What { Removed, Symlink, SecondName, OtherFile, Fifo, TargetReplaced };
    for (What what : {Removed, Symlink, SecondName, OtherFile, Fifo, TargetReplaced}) {
        SCOPED_TRACE("case " + std::to_string(int(what)));
        TempDir d;
        const std::string p = d.path + "/Save.data", outside = d.path + "/outside.txt";
        ASSERT_TRUE(WriteOverSpare(p, "first"));
        ASSERT_TRUE(WriteOverSpare(p, "second"));
        const std::string spare = files::SpareOf(p);
        ASSERT_FALSE(spare.empty());
        { std::ofstream(outside) << "mine"; }
        ino_t mine = InodeOf(outside);
        int held = -1;
        switch (what) {
            case Removed: fs::remove(spare); break;
            case Symlink: fs::remove(spare), fs::create_symlink(outside, spare); break;
            case SecondName: fs::create_hard_link(spare, outside + ".2"), mine = InodeOf(spare); break;
            case OtherFile:
                fs::remove(spare);
                fs::rename(outside, spare);
                mine = InodeOf(spare);
                held = ::open(spare.c_str(), O_RDONLY | O_CLOEXEC);  // its number is not reused while open
                break;
            case Fifo:
                fs::remove(spare);
                ASSERT_EQ(::mkfifo(spare.c_str(), 0644), 0);
                break;
            case TargetReplaced: fs::rename(outside, p), mine = InodeOf(p); break;
        }
        ASSERT_TRUE(WriteOverSpare(p, "third, longer than the others"));
        EXPECT_EQ(Slurp(p), "third, longer than the others");
        EXPECT_NE(InodeOf(p), mine) << "written in a file that was not ours";
        if (what == Symlink) {
            EXPECT_EQ(Slurp(outside), "mine");
        }
        if (held >= 0) {
            char got[8] = {};
            EXPECT_EQ(::pread(held, got, sizeof got, 0), 4);
            EXPECT_STREQ(got, "mine");
            ::close(held);
        }
        if (what == SecondName) {
            EXPECT_EQ(Slurp(outside + ".2"), "first") << "the kept file's other name";
        }
        if (what == TargetReplaced) {
            EXPECT_TRUE(files::SpareOf(p).empty()) << "another program's file is not kept";
            EXPECT_TRUE(Temps(d.path).empty());
        }
        ASSERT_TRUE(WriteOverSpare(p, "fourth"));
        EXPECT_EQ(Slurp(p), "fourth");
        if (what == SecondName) {
            EXPECT_EQ(Slurp(outside + ".2"), "first");
        }
        EXPECT_LE(Temps(d.path).size(), 1u);
        files::DropSpares();
    }
}

// A test's file system gets the plain write: no file is kept.
TEST(AtomicWrite, AWriteOverTheKeptFileOnAnotherFileSystemIsThePlainOne) {
    TempDir d;
    const std::string p = d.path + "/Save.data";
    StoppingFs sfs;
    files::SetFileSystem(&sfs);
    for (const char* text : {"one", "two", "three"}) {
        EXPECT_TRUE(WriteOverSpare(p, text));
        EXPECT_EQ(Slurp(p), text);
    }
    sfs.at = StoppingFs::AtFlush;
    EXPECT_FALSE(WriteOverSpare(p, "four"));
    files::SetFileSystem(nullptr);
    EXPECT_EQ(Slurp(p), "three");
    EXPECT_TRUE(files::SpareOf(p).empty());
    EXPECT_FALSE(TempLeft(d.path));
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
