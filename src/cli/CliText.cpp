/*
 * Converts text between the UTF-8 of the command line and terminal and the 8-bit text used with
 * the service, and makes control characters visible. Input is checked strictly on the way in; on
 * the way out VisibleText() or the escaping here is applied. The functions keep no state between
 * calls.
 */
#include "cli/CliText.h"

#include <QStringDecoder>

#include "text/Latin1.h"

namespace tzm::cli
{

std::optional<std::string> Utf8ToLatin1(std::string_view utf8)
{
    // A leading byte-order mark is part of the text, as typed.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs while this QString is built, so hasError() is meaningful only
    // afterwards. Stateless makes a sequence cut off at the end an error instead of a wait for
    // more bytes.
    const QString text =
        decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::nullopt;
    return ToLatin1(text);
}

std::string Latin1ToUtf8(std::string_view latin1)
{
    return FromLatin1(latin1).toStdString();
}

std::string ShownUtf8(std::string_view latin1, LineBreaks lineBreaks)
{
    return Latin1ToUtf8(VisibleText(latin1, lineBreaks));
}

std::string EscapeJsonControls(std::string_view json)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        int code = -1;
        if (byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && i + 1 < json.size()) {
            const auto next = static_cast<unsigned char>(json[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                code = next;
                ++i;
            }
        }
        if (code < 0) {
            out += json[i];
            continue;
        }
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 0x0F];
    }
    return out;
}

std::string VisibleUtf8(std::string_view utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text =
        decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // One bad byte switches the whole text to this branch, so a valid "é" elsewhere in it is shown
    // as "\xc3\xa9".
    if (decoder.hasError()) {
        // Not UTF-8: bytes at or above 0x80 are escaped like control bytes.
        std::string out;
        for (char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                out += VisibleText(std::string_view(&c, 1));
                continue;
            }
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        return out;
    }
    QString out;
    for (const QChar ch : text) {
        // Characters outside the basic plane arrive as two surrogates, both above 0xFF, and pass
        // through unchanged.
        const char16_t u = ch.unicode();
        if (u < 0x100 && IsEscapedByte(static_cast<unsigned char>(u), LineBreaks::Keep))
            out += FromLatin1(VisibleText(std::string(1, static_cast<char>(u))));
        else
            out += ch;
    }
    return out.toStdString();
}

} // namespace tzm::cli
