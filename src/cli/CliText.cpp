#include "cli/CliText.h"

#include <QStringDecoder>

#include "platform/Latin1.h"

namespace tzm::cli
{

std::optional<std::string> Utf8ToLatin1(std::string_view utf8)
{
    // A leading byte-order mark is part of the text, as typed.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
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

} // namespace tzm::cli
