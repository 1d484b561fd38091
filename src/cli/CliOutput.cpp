/*
 * Turns a listing, the user settings or a price into the complete text a command prints, either as
 * plain text or as JSON. The functions share no state and print nothing themselves; they return
 * UTF-8. Served texts arrive as 8-bit text and take one of two ways: plain output passes them
 * through Cell(), which escapes control characters before layout, while JSON output stores them as
 * they are and leaves the escaping to the serializer and JsonText().
 */
#include "cli/CliOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "cli/CliText.h"
#include "snipes/ColumnLayout.h"
#include "text/Latin1.h"
#include "text/VisibleText.h"

namespace tzm::cli
{
namespace
{

// Qt's serializer escapes the characters below U+0020 itself; DEL and U+0080 to U+009F are
// replaced afterwards in the finished text. The indented form already ends in a line feed, so none
// is added.
std::string JsonText(const QJsonDocument& document)
{
    return EscapeJsonControls(document.toJson(QJsonDocument::Indented).toStdString());
}

// A served text as one line of the terminal: control characters as escapes.
QString Cell(const std::string& latin1)
{
    return FromLatin1(VisibleText(latin1, LineBreaks::Escape));
}

// The order of the cells has to match kGridHeaders, because ListingTable() pairs header and cell
// by index. Their number, nine or ten with the comment, must not exceed the column count chosen
// there, since the widths are indexed without a check.
std::vector<QString> RowTexts(const SnipeRow& row, bool commentsEnabled)
{
    std::vector<QString> texts = {
        Cell(row.itemId),    Cell(row.title),      Cell(row.group),
        Cell(row.highBid),   Cell(row.maxBid),     Cell(row.offset),
        Cell(row.timeToEnd), Cell(row.statusMain), Cell(row.statusMirror)};
    if (commentsEnabled)
        texts.push_back(Cell(row.comment));
    return texts;
}

// These names are part of the printed output, so renaming one changes what scripts read. The
// switch has no default, which lets a compiler that warns about unhandled enumerators point out a
// new one; the final return covers a value outside the enumeration.
const char* OutcomeName(PriceOutcome outcome)
{
    switch (outcome) {
    case PriceOutcome::PriceFound:
        return "PriceFound";
    case PriceOutcome::LabelNotFound:
        return "LabelNotFound";
    case PriceOutcome::PositionNotFound:
        return "PositionNotFound";
    }
    return "";
}

} // namespace

std::string ListingTable(const ListingResult& listing, bool commentsEnabled)
{
    // Works in passes: collect the header and rows as text, measure each column, then pad and
    // join. An empty listing still prints the header line.
    const int columns = commentsEnabled ? kGridColumnsWithComments : kGridColumnsPlain;
    std::vector<std::vector<QString>> lines;
    std::vector<QString> header;
    for (int c = 0; c < columns; ++c)
        header.push_back(FromLatin1(kGridHeaders[static_cast<std::size_t>(c)]));
    lines.push_back(std::move(header));
    for (const SnipeRow& row : listing.rows)
        lines.push_back(RowTexts(row, commentsEnabled));

    // Widths are measured after escaping, so an escape counts with the characters it prints. With
    // cells of 5 and 9 characters the column is 9 wide, and the shorter cell gets 4 blanks before
    // the two that separate columns.
    std::vector<qsizetype> widths(static_cast<std::size_t>(columns), 0);
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], line[c].size());
    }
    QString out;
    for (const auto& line : lines) {
        QString text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            if (c > 0)
                text += QStringLiteral("  ");
            // The last column needs no padding.
            text += c + 1 < line.size() ? line[c].leftJustified(widths[c]) : line[c];
        }
        // Empty cells at the end leave no trailing blanks.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QLatin1Char('\n');
    }
    return out.toStdString();
}

std::string ListingJson(const ListingResult& listing, bool commentsEnabled)
{
    // QJsonObject keeps its keys sorted, so the order of the inserts does not show in the output.
    // A listing without rows gives an empty array.
    QJsonArray rows;
    for (const SnipeRow& row : listing.rows) {
        QJsonObject object;
        object.insert(QStringLiteral("itemId"), FromLatin1(row.itemId));
        object.insert(QStringLiteral("title"), FromLatin1(row.title));
        object.insert(QStringLiteral("group"), FromLatin1(row.group));
        object.insert(QStringLiteral("highBid"), FromLatin1(row.highBid));
        object.insert(QStringLiteral("maxBid"), FromLatin1(row.maxBid));
        object.insert(QStringLiteral("offset"), FromLatin1(row.offset));
        object.insert(QStringLiteral("timeToEnd"), FromLatin1(row.timeToEnd));
        object.insert(QStringLiteral("statusMain"), FromLatin1(row.statusMain));
        object.insert(QStringLiteral("statusMirror"), FromLatin1(row.statusMirror));
        if (commentsEnabled)
            object.insert(QStringLiteral("comment"), FromLatin1(row.comment));
        // The casts to qint64 select one QJsonValue constructor whatever integer type the field
        // has.
        object.insert(QStringLiteral("endTime"), static_cast<qint64>(row.endTime));
        object.insert(QStringLiteral("mainOffset"), static_cast<qint64>(row.mainOffset));
        // The key is present in each row, with null when there is no mirror offset, so a reader
        // can tell a missing one from 0. The comment key, by contrast, is left out when comments
        // are off.
        object.insert(QStringLiteral("mirrorOffset"),
                      row.mirrorOffset ? QJsonValue(static_cast<qint64>(*row.mirrorOffset))
                                       : QJsonValue(QJsonValue::Null));
        rows.append(object);
    }
    return JsonText(QJsonDocument(rows));
}

std::string SettingsOutput(const UserSettings& settings, const std::string& auctionHost, bool json)
{
    if (json) {
        QJsonObject object;
        object.insert(QStringLiteral("auctionHost"), FromLatin1(auctionHost));
        object.insert(QStringLiteral("defaultOffsetMain"), FromLatin1(settings.defaultOffsetMain));
        object.insert(QStringLiteral("defaultOffsetMirror"),
                      FromLatin1(settings.defaultOffsetMirror));
        object.insert(QStringLiteral("commentsEnabled"), settings.commentsEnabled);
        object.insert(QStringLiteral("mirrorEnabled"), settings.mirrorEnabled);
        return JsonText(QJsonDocument(object));
    }
    // Spells the flags as JSON does, so both forms of the output use the same words.
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString text =
        QStringLiteral("auctionHost: ") + Cell(auctionHost) +
        QStringLiteral("\ndefaultOffsetMain: ") + Cell(settings.defaultOffsetMain) +
        QStringLiteral("\ndefaultOffsetMirror: ") + Cell(settings.defaultOffsetMirror) +
        QStringLiteral("\ncommentsEnabled: ") + flag(settings.commentsEnabled) +
        QStringLiteral("\nmirrorEnabled: ") + flag(settings.mirrorEnabled) + QLatin1Char('\n');
    return text.toStdString();
}

std::string PriceOutput(const PriceResult& price, bool usUnavailable, bool json)
{
    // The outcome is one of the fixed names above and needs no escaping, unlike the price text,
    // which goes through Cell(). The price is printed whatever the outcome is.
    const QString outcome = QString::fromLatin1(OutcomeName(price.outcome));
    if (json) {
        QJsonObject object;
        object.insert(QStringLiteral("outcome"), outcome);
        object.insert(QStringLiteral("price"), FromLatin1(price.price));
        object.insert(QStringLiteral("usUnavailable"), usUnavailable);
        return JsonText(QJsonDocument(object));
    }
    const QString text = QStringLiteral("outcome: ") + outcome + QStringLiteral("\nprice: ") +
                         Cell(price.price) + QStringLiteral("\nusUnavailable: ") +
                         (usUnavailable ? QStringLiteral("true") : QStringLiteral("false")) +
                         QLatin1Char('\n');
    return text.toStdString();
}

} // namespace tzm::cli
