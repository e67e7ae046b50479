// Writing an output tree: the directories and files every program makes
// are made relative to an open directory descriptor, never through a path
// that a link could redirect, and every file appears under its name only
// when it is whole.
//
// No symbolic link is followed: a link that stands where a directory or a
// file goes is replaced, as tar does, so nothing already in the tree can
// lead a write outside it, and no path grows with the depth of the tree.
// Anything else that stands where a directory goes (a file, say) is left
// alone and the directory is not made.
//
// A file is staged: written under a hidden temporary name in its own
// directory, and moved into place by a rename over the old file once it is
// closed without error, so the name never stands empty. An interrupted run
// or a full disk leaves the whole new file or the whole old one under the
// name, never part of either; a directory standing under the name stays and
// the file is refused. One exception keeps a re-export possible where a
// fresh one would fit: when the disk fills while a file is staged, the old
// files under the names of all files being staged are removed to make
// room, and the write goes on. All of them, not only the writer's own:
// with several threads, the room one file makes is soon taken by another
// whose old file still stands, and each file needs no more than its old
// one held.
//
// Nothing is left behind. SIGINT, SIGTERM and SIGHUP remove every temporary
// file before the program ends as the signal ends it; a run killed outright
// leaves its temporaries, and a later run of the same program removes them
// from every directory it writes into, once the run that made them is gone.
//
// Every failure comes back as an IoError whose message names what was
// being done: "cannot create NAME", "cannot write NAME", "cannot create
// directory NAME", "cannot open directory NAME".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "file_io.h"
#include "io_error.h"

namespace morn {

// Temporary names are ".PROGRAM-PID-N.tmp": the program's name keeps the
// programs' leftovers apart, the process id two runs, and the count the
// files of one run. Set once, before any file is staged; "morn" until then.
void setStagingProgramName(std::string_view program);

// Whether `name` has the form of a temporary name of any program, in any
// case. An output of that name would be taken for a leftover by a later
// run, so the programs never give one.
bool isTemporaryName(std::string_view name);

// From then on SIGINT, SIGTERM and SIGHUP (unless ignored) remove the
// temporary files of every StagedFile not yet moved into place, then end
// the program as the signal would have. Called once by a program's main.
void removeTemporariesOnInterrupt();

// Instead, for a program that ends a run cleanly: the first SIGINT,
// SIGTERM or SIGHUP only asks the run to stop, which it sees in
// interruptionSignal(); a second one is handled as above, at once. Once the
// run has stopped and said so, endAsInterrupted() ends the program as the
// signal would have, with the status a shell expects of it.
void stopCleanlyOnInterrupt();
int interruptionSignal();  // 0 while no signal came
void endAsInterrupted();   // returns only when none came

// Removes from `directory` the temporary files of this program's earlier
// runs whose process is gone; those of runs still going are left alone.
void removeStaleTemporaries(int directory);

// Makes every missing directory along `path` ("a/b/c": a, a/b, a/b/c), up
// to the first that cannot be made: false then, as "cannot create
// directory PREFIX". The user's own path may pass links.
bool makeDirectoriesAlong(const std::string& path, IoError& error);

// Creates the directory `path` (and its parents) where missing and opens
// it. The user's own path may pass links. Fails as "cannot create
// directory PREFIX" or "cannot open directory PATH".
FileDescriptor openOutputRoot(const std::string& path, IoError& error);

// Opens the directory `name` inside `parent`, making it when missing. One
// that was there already is rid of this program's stale temporaries.
FileDescriptor openDirectoryIn(int parent, const std::string& name, IoError& error);

// Opens the directory `relativePath` ("a/b/c", empty for `parent` itself)
// below `parent`, making what is missing, one component at a time.
FileDescriptor openSubdirectory(int parent, std::string_view relativePath, IoError& error);

// How a StagedFile waits for its name.
enum class Staging {
    // Under a temporary name in the same directory, renamed over the final
    // name: a file a signal handler can remove and a later run recognises.
    kTemporaryName,
    // With no name at all where the file system can (O_TMPFILE), linked
    // under its final name when it is whole: one change to the directory
    // instead of three, which is what a run of thousands of small files
    // spends its time on, and nothing left behind even by SIGKILL. Where
    // the final name is taken, or the file system cannot, a temporary name
    // as above. At most kMostUnnamedFiles are open at once.
    kUnnamedWherePossible,
};

// One file on its way to its name. Dropped before moveIntoPlace(), it
// leaves nothing behind.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;

    // Creates a new, empty temporary file in `directory` for the name
    // `finalName`.
    bool create(int directory, std::string finalName, IoError& error,
                Staging staging = Staging::kTemporaryName);
    // Writes all of `bytes`. A write that takes nothing counts as a full
    // disk, so that it cannot go round for ever. On a full disk the old
    // files make room (makeRoom) as long as any is left.
    bool write(const void* bytes, size_t count, IoError& error);
    // Removes the old file under the final name of every file being staged
    // in this process, where it has not been removed yet, to make room on a
    // full disk. True when this freed any (a regular file with no other
    // name), or when another file of this process gave up space since this
    // one last asked: a write that failed may then go through.
    bool makeRoom();
    // Closes the file, which stays under its temporary name. A failed close
    // means its bytes may not all have reached the disk. A file with no name
    // stays open, since closing it would drop it: its close comes once it
    // has its name.
    bool close(IoError& error);
    // Hands an open descriptor of the file to a writer that closes it
    // itself (for a file with no name, a second one); the file stays staged
    // until moveIntoPlace() or discard(). That writer says markWhole() once
    // every byte is in. -1 when no descriptor is left to give.
    int takeDescriptor();
    void markWhole() { whole_ = true; }
    // Closes the file if still open and renames it to its final name over
    // whatever stood there, unless that is a directory. On failure the
    // temporary file is removed.
    bool moveIntoPlace(IoError& error);
    // Removes the temporary file, if any. A whole file that made room is
    // moved into place instead: its old file is gone already, and a run that
    // stops before it gets there must not leave the name empty.
    void discard();

    const std::string& finalName() const { return finalName_; }
    bool staged() const { return unnamed_ || !temporaryName_.empty(); }

    // A file being staged, as makeRoom() sees it from any thread.
    struct InFlight {
        int directory;
        std::string finalName;
        std::atomic<bool> roomMade{false};  // its old file is gone, or was never there to free
    };

private:
    bool createUnnamed(int directory);
    void enterFlight();
    // Gives the file a fresh temporary name through `make` (which creates
    // the file under it, or links it there), the name known to the signal
    // handler first. False with errno when `make` failed otherwise than on
    // a taken name, or with EEXIST when every name tried was taken.
    template <typename Make>
    bool takeTemporaryName(Make make);
    void dropUnnamed();
    void release();
    // Takes the file out of makeRoom()'s sight before anything is renamed
    // to its final name; whether its old file was removed.
    bool leaveFlight();

    int directory_ = -1;
    FileDescriptor descriptor_;
    std::string temporaryName_;
    std::string finalName_;
    int interruptSlot_ = -1;            // where the signal handler finds the temporary name
    std::unique_ptr<InFlight> flight_;  // where makeRoom() finds the final name
    uint64_t spaceReturnsSeen_ = 0;     // see makeRoom()
    bool whole_ = false;                // closed without error, or so marked
    bool unnamed_ = false;              // open with no name yet (O_TMPFILE)
};

// The files with no name a process keeps open at once, each holding a
// descriptor until it is moved into place; more are staged under a
// temporary name, which holds none once closed.
constexpr int kMostUnnamedFiles = 256;

// Writes `bytes` as the whole file `name` in `directory` in one step.
bool writeWholeFile(int directory, const std::string& name, std::string_view bytes, IoError& error,
                    Staging staging = Staging::kTemporaryName);

// The same for no bytes, at a third of the system calls: an empty file
// cannot be caught half written, so it is made under its name at once, and
// an empty regular file of its own that stands there already is kept.
// Anything else under the name is replaced as writeWholeFile replaces it.
bool writeEmptyFile(int directory, const std::string& name, IoError& error);

}  // namespace morn
