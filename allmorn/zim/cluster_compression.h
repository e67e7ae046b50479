// The zstd level of the ZIM file's clusters.
//
// libzim 8.1 compresses every cluster at zstd's level 19 and has no
// setting for it; at that level the compression costs more than all the
// rest of a rescue with its ZIM file. libzim begins each cluster by
// calling zstd's ZSTD_initCStream with the level, through the dynamic
// linker, so allmorn defines that function itself (cluster_compression.cpp):
// the dynamic linker binds libzim's call to allmorn's own, which sets the
// level chosen here and does the rest exactly as zstd's does. A lower
// level makes a file a little larger and no different to a reader: every
// entry is the same, and zstd decompresses any level alike.
//
// Until the writer chooses a level, the function keeps the caller's, so
// that nothing else in the program is changed by it.
#pragma once

namespace morn::all {

// The level the clusters are compressed at unless the command line says
// otherwise, zstd's own default: over the benchmark's disc a tenth of the
// time libzim's own level takes for a file a tenth larger.
constexpr int kDefaultClusterLevel = 3;
// zstd's range of levels, and libzim's own choice within it.
constexpr int kFastestClusterLevel = 1;
constexpr int kSmallestClusterLevel = 22;
constexpr int kLibzimClusterLevel = 19;

// Makes every cluster begun from now on in this process compressed at
// `level`.
void setClusterLevel(int level);

// Whether libzim's calls reach allmorn's ZSTD_initCStream, so that the
// level set is the one used: false when the dynamic linker binds them to
// zstd's own, and libzim's level 19 stays.
bool clusterLevelApplies();

}  // namespace morn::all
