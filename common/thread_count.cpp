/*
 * Turns a "-j" option into a thread count in two steps: its text is parsed to a number from 0 to
 * kMostThreads, and a 0 is later resolved to the cores this process may use.
 */
#include "thread_count.h"

#include <sched.h>
#include <unistd.h>

namespace morn {

bool parseThreadCount(const char* text, int& threads, std::string& problem) {
    if (text == nullptr || *text == '\0') {
        problem = "-j needs a number";
        return false;
    }
    int value = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            problem = std::string("not a number of threads: ") + text;
            return false;
        }
        value = value * 10 + (*digit - '0');
        // Held at each digit, not after the loop, so value never passes 10249 and no length of
        // input overflows: "99999" goes 9, 99, 999, 1024, 1024.
        if (value > kMostThreads) value = kMostThreads;
    }
    threads = value;
    return true;
}

bool takeThreadCount(const char* rest, int argc, const char* const* argv, int& index, int& threads,
                     std::string& problem) {
    const char* number = *rest != '\0' ? rest : index + 1 < argc ? argv[++index] : nullptr;
    return parseThreadCount(number, threads, problem);
}

int threadsFor(int requested) {
    if (requested > 0) return requested;
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace morn
