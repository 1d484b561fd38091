#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tzm::sandbox
{

// The backup file the upload takes:
//   itemid,maxbid,group,offset,mirroroffset,comment
//   254612345001,300.00,0,8,6,Birthday present, if the strap is original
// The header line comes first; blank lines are skipped; CR LF and LF both end a line. The comment
// is the rest of the line (it may hold commas) and may be left out together with its comma;
// mirroroffset may be empty.
inline constexpr std::string_view kUploadCsvHeader =
    "itemid,maxbid,group,offset,mirroroffset,comment";

struct CsvSnipe {
    std::string itemId;
    std::string maxBid; // normalised, "25.00"
    std::string group;  // "0", "N" or "N/M"
    int offset = 6;
    int mirrorOffset = 6; // 6 when the column is empty
    std::string comment;  // 8-bit text as it stood in the file
};

struct CsvParse {
    std::vector<CsvSnipe> snipes;
    std::string error; // "line N: ..." ; empty on success
};

inline constexpr std::size_t kUploadCsvMaxRows = 10000;

CsvParse ParseUploadCsv(std::string_view text);

} // namespace tzm::sandbox
