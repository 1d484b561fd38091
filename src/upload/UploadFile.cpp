/*
 * Turns a backup file's bytes into the multipart/form-data body of an upload and the matching
 * content type. One step normalises line ends, one cuts a text into reader-sized views, and one
 * wraps a text together with the login fields. None of these calls another, so the caller decides
 * the order and must pass on the converted text itself.
 */
#include "upload/UploadFile.h"

namespace tzm
{
namespace
{

constexpr std::string_view kCrLf = "\r\n";

void AppendField(std::string& body, std::string_view boundary, std::string_view name,
                 std::string_view value)
{
    body += "--";
    body += boundary;
    body += kCrLf;
    body += "Content-Disposition: form-data; name=\"";
    body += name;
    body += '"';
    body += kCrLf;
    body += kCrLf;
    body += value;
    body += kCrLf;
}

} // namespace

std::string TextModeText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the CR of a pair goes; a lone CR or one at the very end stays, so "a\r\r\nb"
        // becomes "a\r\nb".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}

std::vector<std::string_view> SplitPieces(std::string_view text)
{
    // The pieces are views into text, so they must not outlive its bytes.
    std::vector<std::string_view> pieces;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::string_view rest = text.substr(position, kUploadPieceSize);
        const std::size_t lineFeed = rest.find('\n');
        // 5000 bytes without a line feed give pieces of 4095 and 905. The length is at least 1, so
        // the loop always advances.
        const std::size_t length = lineFeed == std::string_view::npos ? rest.size() : lineFeed + 1;
        pieces.push_back(rest.substr(0, length));
        position += length;
    }
    return pieces;
}

MultipartBody BuildUploadBody(std::string_view fileText, const Credentials& credentials,
                              std::string_view boundary)
{
    MultipartBody result;
    result.contentType = "multipart/form-data; boundary=";
    result.contentType += boundary;

    std::string& body = result.body;
    body.reserve(fileText.size() + credentials.encodedUserName.size() +
                 credentials.encodedPassword.size() + 8 * boundary.size() + 512);
    body += "--";
    body += boundary;
    body += kCrLf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"";
    body += kUploadFileName;
    body += '"';
    body += kCrLf;
    body += "Content-Type: text/plain; charset=us-ascii";
    body += kCrLf;
    body += kCrLf;
    // The text goes in unescaped, so the caller must choose a boundary that does not occur in it.
    body += fileText;
    body += kCrLf;
    AppendField(body, boundary, "username", credentials.encodedUserName);
    AppendField(body, boundary, "password", credentials.encodedPassword);
    AppendField(body, boundary, "interface", kUploadInterface);
    body += "--";
    body += boundary;
    body += "--";
    body += kCrLf;
    return result;
}

} // namespace tzm
