/*
 * Fills in the parts of a failure and joins them into the text shown to the user.
 */
#include "io_error.h"

#include <cstring>

namespace morn {

std::string IoError::reason() const {
    return explanation.empty() ? std::string(std::strerror(errorNumber)) : explanation;
}

std::string IoError::message() const {
    std::string text = what;
    if (!path.empty()) {
        text += ' ';
        text += path;
    }
    return text + ": " + reason();
}

bool IoError::endsAllWriting() const { return isFullDisk() || errorNumber == EROFS || errorNumber == EIO; }

bool IoError::set(std::string doing, std::string onPath) {
    // errno is copied before later steps can change it. A 0 becomes EIO, so that failed() holds
    // after every call.
    errorNumber = errno != 0 ? errno : EIO;
    what = std::move(doing);
    path = std::move(onPath);
    return false;
}

}  // namespace morn
