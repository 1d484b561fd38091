#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "service/RequestFrame.h"

namespace tzm
{

inline constexpr std::size_t kUploadBufferSize = 64000; // text of at most 63999 bytes
inline constexpr std::size_t kUploadPieceSize = 4095;
inline constexpr std::string_view kUploadFileName = "rquilmoranus.csv";
inline constexpr std::string_view kUploadInterface = "tvm141upload";
inline constexpr std::string_view kUploadMarker = "STATUS OK";

// The file's bytes as text mode reads them: each CR LF pair becomes LF.
std::string TextModeText(std::string_view bytes);

// The pieces a line reader with a 4096-byte buffer returns: up to and including a line feed,
// at most 4095 bytes each. Their concatenation is the text.
std::vector<std::string_view> SplitPieces(std::string_view text);

struct MultipartBody {
    std::string contentType; // "multipart/form-data; boundary=..."
    std::string body;
};

// The four parts in order: file "file" named rquilmoranus.csv (text/plain; charset=us-ascii),
// then "username", "password" (the encoded credentials, unchanged) and "interface".
MultipartBody BuildUploadBody(std::string_view fileText, const Credentials& credentials,
                              std::string_view boundary);

} // namespace tzm
