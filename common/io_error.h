// The one way a failed read or write is told across morn: which system
// error it was, what was being done, and on which path.
//
// A function that can fail this way says whether it succeeded in its own
// result (a bool, an open FileDescriptor) and fills an IoError& with why
// not. The caller decides what to show: message() is the usual
// "cannot write NAME: No space left on device", reason() the system's text
// alone.
#pragma once

#include <cerrno>
#include <string>

namespace morn {

struct IoError {
    int errorNumber = 0;  // errno; 0 while nothing has failed
    std::string what{};   // what was being done: "cannot write", "cannot create directory"
    std::string path{};   // on which path, as the message shows it; may be empty
    // Said instead of the system's text, where that would mislead.
    std::string explanation{};

    bool failed() const { return errorNumber != 0; }
    // The system's text for errorNumber, or the explanation when there is one.
    std::string reason() const;
    // "WHAT PATH: REASON", or "WHAT: REASON" without a path.
    std::string message() const;
    // Out of space or over quota.
    bool isFullDisk() const { return errorNumber == ENOSPC || errorNumber == EDQUOT; }
    // Out of space, over quota, a read-only file system or an I/O error:
    // nothing later can be written either.
    bool endsAllWriting() const;

    // Records errno (EIO when errno holds none) as the failure of `doing`
    // on `onPath`. Returns false, for `return error.set(...)`.
    bool set(std::string doing, std::string onPath = {});
};

}  // namespace morn
