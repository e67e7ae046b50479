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
// Built with libzim alone (MORN_HAVE_LIBZIM).
#pragma once

#include <string>

#include "zim_output.h"

namespace morn::all {

// Runs the writer on this process's end of `socket`: begins the file of
// `settings`, reading the files added from the directory `settings.root`,
// and answers done, then adds every entry sent until the finish message,
// or until allmorn closes the socket (the file is then given up). Never
// returns: the process ends with 1 after a failure, whose reason it sends
// first, else with 0. Standard output goes to /dev/null, as libzim tells
// its progress there, and SIGINT, SIGTERM and SIGHUP are ignored, as
// allmorn decides when the writer stops.
[[noreturn]] void runZimWriter(int socket, const ZimSettings& settings);

// Removes what libzim leaves beside `path` when its process is stopped:
// the file under its temporary name and the indexes' files and directories.
void removeZimTemporaries(const std::string& path);

}  // namespace morn::all
