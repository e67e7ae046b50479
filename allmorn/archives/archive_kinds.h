// The kinds of archive a rescue knows, in one table: how the scan finds
// each (source/scanner.h), where its output goes (source/output_paths.h),
// the names its export writes there, which no other archive's output may
// take (pages/page_paths.h), and what exports it. A new kind is one more
// row here and its export.
//
//   picture archive   pict.idx + pict.dat      pictures/DIR/   picture_export.cpp
//   item archive      itemloc.dat + item.dat   articles/DIR/   article_export.cpp
//   compound file     its signature            storage/DIR/F/  storage_export.cpp
//
// Each export reads its archive through the source tree, reports what it
// found, wrote and could not write, and hands every file to the sink.
#pragma once

#include <string>
#include <vector>

#include "rescue.h"
#include "scanner.h"

namespace morn::all {

// The rules the scan goes by, in the table's order.
const std::vector<ArchiveRule>& archiveRules();

// Exports `archive`, found by one of archiveRules(), into `outputPath`
// below OUTDIR.
void exportArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);

// The exports of the table's rows.
void exportPictureArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);
void exportItemArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);
void exportCompoundFile(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);

}  // namespace morn::all
