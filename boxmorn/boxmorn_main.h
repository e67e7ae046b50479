// boxmorn: copies a compound file (OLE2 structured storage) into a directory tree.
#pragma once

namespace morn {

// The whole boxmorn program; returns its exit status.
int runBoxmorn(int argc, char** argv);

}  // namespace morn
