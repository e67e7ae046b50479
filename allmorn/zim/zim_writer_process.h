// allmorn's ZIM writer: libzim's Creator in a process of its own, forked
// by ZimOutput::start and fed through a socket (writer_protocol.h), so
// that libzim's aborts and its wait for ever on a full disk stop this
// process alone and never the rescue (see zim_output.h).
//
// The writer turns each message into an entry of the file: a page or the
// bytes of the style sheet held in memory, a file of the output directory
// read back (whole when small, in pieces when libzim takes it when large),
// a redirect for the title suggestions. Only articles go into the
// full-text index, with the text a reader sees of them.
//
// libzim and Xapian work under names they derive from the path they are
// given (PATH.tmp, PATH_title.idx, PATH_fulltext.idx and their .tmp
// forms), and follow whatever stands there. So the book is written in a
// workspace: a fresh directory of this run's own beside FILE
// (".allmorn-zim-XXXXXX", mode 0700, on FILE's file system), where nobody
// else can place anything. allmorn renames the finished book from there
// onto FILE; every other name it or libzim uses is inside the workspace,
// and the workspace goes when the writer does, whatever ends it.
//
// The writer dies with allmorn: a rescue that is killed leaves no ZIM file
// (zim_writer_process.cpp says how).
//
// Built with libzim alone (MORN_HAVE_LIBZIM).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "io_error.h"
#include "zim_output.h"

namespace morn::all {

// The name of the book inside the workspace, whatever FILE is called.
constexpr const char* kWorkspaceBookName = "book.zim";

// The directory where libzim writes the book, open by descriptor, so that
// it is reached and emptied without a path; plain data, as the writer's
// signal handler reads it.
struct ZimWorkspace {
    int besideFile = -1;  // the directory that holds FILE
    int directory = -1;   // the workspace, in it
    char name[32] = {};   // the workspace's name in `besideFile`

    bool isOpen() const { return directory >= 0; }
};

// Makes the workspace for the ZIM file `path` in the directory that holds
// it; false with `error` when it cannot be made there.
bool makeZimWorkspace(const std::string& path, ZimWorkspace& workspace, IoError& error);

// The path libzim is given: the book in the workspace, reached through the
// workspace's descriptor where /proc shows it, so that no change to the
// names on the way to FILE can lead libzim elsewhere.
std::string workspaceBookPath(const std::string& path, const ZimWorkspace& workspace);

// Removes everything in the workspace and the workspace itself, following
// no link, and closes nothing. Safe in a signal handler: it makes only
// async-signal-safe calls and allocates nothing. A workspace that is gone
// already is left alone.
void removeZimWorkspace(const ZimWorkspace& workspace);

// Closes the workspace's descriptors.
void closeZimWorkspace(ZimWorkspace& workspace);

// Runs the writer on this process's end of `socket`, in the process that
// `parent` forked just before: begins the book in `workspace`, reading the
// files added from the directory `settings.root`, and answers done, then
// adds every entry sent until the finish message, or until allmorn closes
// the socket (the file is then given up). After the finish message it
// answers done and waits for allmorn to move the book into place and close
// the socket. Never returns: the process removes the workspace, and ends
// with 1 after a failure, whose reason it sends first, else with 0. It
// ends so too as soon as `parent` is gone. Standard output goes to
// /dev/null, as libzim tells its progress there, and SIGINT, SIGTERM and
// SIGHUP are ignored, as allmorn decides when the writer stops.
//
// `taken`, unless null, counts the entries libzim is done with: their
// content taken (compressed, or written as it is) and an article's text
// indexed too; a redirect at once. It lies in memory shared with allmorn,
// whose progress line reads it (ZimOutput::entriesTaken).
[[noreturn]] void runZimWriter(int socket, const ZimSettings& settings, const ZimWorkspace& workspace,
                               pid_t parent, std::atomic<uint64_t>* taken);

}  // namespace morn::all
