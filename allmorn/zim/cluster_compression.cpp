// The zstd level of the ZIM file's clusters, set in place of libzim's;
// see cluster_compression.h.
#include "cluster_compression.h"

#ifdef MORN_HAVE_LIBZIM

#include <dlfcn.h>
#include <zstd.h>

#include <atomic>

namespace morn::all {

namespace {

// 0 until the writer chooses a level: the caller's own is kept.
std::atomic<int> levelSet{0};

}  // namespace

void setClusterLevel(int level) { levelSet.store(level, std::memory_order_relaxed); }

bool clusterLevelApplies() {
    return ::dlsym(RTLD_DEFAULT, "ZSTD_initCStream") == reinterpret_cast<void*>(&ZSTD_initCStream);
}

}  // namespace morn::all

// zstd's own function, defined here so that libzim's call to it, which
// names the level, comes to this one. It does what zstd.h says zstd's
// does, at the level set; libzim's workers call it at once from several
// threads, one stream each.
extern "C" size_t ZSTD_initCStream(ZSTD_CStream* stream, int level) {
    const int chosen = morn::all::levelSet.load(std::memory_order_relaxed);
    if (chosen != 0) level = chosen;
    size_t result = ZSTD_CCtx_reset(stream, ZSTD_reset_session_only);
    if (ZSTD_isError(result)) return result;
    result = ZSTD_CCtx_refCDict(stream, nullptr);
    if (ZSTD_isError(result)) return result;
    result = ZSTD_CCtx_setParameter(stream, ZSTD_c_compressionLevel, level);
    return ZSTD_isError(result) ? result : 0;
}

#else

namespace morn::all {

void setClusterLevel(int) {}
bool clusterLevelApplies() { return false; }

}  // namespace morn::all

#endif  // MORN_HAVE_LIBZIM
