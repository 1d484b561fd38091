/*
 * Turns the sandbox's JSON seed into checked item and account records, or into one error text that
 * names the path of the bad value. Items are read first, because each snipe and watch entry must
 * refer to an item id already collected. Reading stops at the first failure, and the result's data
 * is set only after everything has passed, so a caller tests data and otherwise shows error.
 * Loading from a file goes the same way and only puts the file's path in front of the error.
 */
#include "SandboxData.h"

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "TextUtil.h"

namespace tzm::sandbox
{
namespace
{

// One table serves both directions, name to style and style to name. The size is written out: too
// many rows fail to compile, while too few leave rows with an empty name, so change both together.
constexpr std::array<std::pair<PageStyle, std::string_view>, 15> kStyleNames = {{
    {PageStyle::Us, "us"},
    {PageStyle::UsFont, "us-font"},
    {PageStyle::UsPlain, "us-plain"},
    {PageStyle::German, "de"},
    {PageStyle::GermanAlt, "de-alt"},
    {PageStyle::PoundEntity, "gbp-entity"},
    {PageStyle::PoundUtf8, "gbp-utf8"},
    {PageStyle::Australian, "au"},
    {PageStyle::Canadian, "ca"},
    {PageStyle::Swiss, "ch"},
    {PageStyle::Polish, "pl"},
    {PageStyle::Singapore, "sg"},
    {PageStyle::Malaysian, "my"},
    {PageStyle::Philippine, "ph"},
    {PageStyle::Indian, "in"},
}};

// Limits endsIn in both directions to 10 * 366 * 86400 = 316224000 seconds.
constexpr std::int64_t kTenYears = 10LL * 366 * 86400;

// Collects the first error with the path of the value it is about.
class Reader
{
public:
    std::string error;

    // Returns false in every case, so that a reader can end with "return Fail(...)". Paths grow as
    // the readers nest, for example "accounts[0].snipes[2].item: no such item".
    bool Fail(const std::string& path, const std::string& what)
    {
        if (error.empty())
            error = path + ": " + what;
        return false;
    }

    // An absent optional key leaves out as it was, so the caller puts the default there first.
    // JSON null does not count as absent and is refused as not being a string; an empty string
    // passes even when the key is required.
    bool String(const QJsonObject& object, const char* key, const std::string& path,
                std::string& out, bool required)
    {
        const auto value = object.value(QLatin1String(key));
        if (value.isUndefined()) {
            if (required)
                return Fail(path + "." + key, "missing");
            return true;
        }
        if (!value.isString())
            return Fail(path + "." + key, "must be a string");
        out = value.toString().toStdString();
        return true;
    }

    bool Bool(const QJsonObject& object, const char* key, const std::string& path, bool& out)
    {
        const auto value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        if (!value.isBool())
            return Fail(path + "." + key, "must be true or false");
        out = value.toBool();
        return true;
    }

    // Keeps the caller's value when the key is absent; both bounds are allowed values. JSON
    // numbers arrive as double, so a whole number is recognised by surviving the trip through an
    // integer: 6 and 6.0 pass, 6.5 becomes 6 and is refused.
    bool Integer(const QJsonObject& object, const char* key, const std::string& path,
                 std::int64_t min, std::int64_t max, std::int64_t& out)
    {
        const auto value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        const double number = value.toDouble();
        if (!value.isDouble() || number != static_cast<double>(static_cast<std::int64_t>(number)) ||
            number < static_cast<double>(min) || number > static_cast<double>(max))
            return Fail(path + "." + key, "must be a whole number from " + std::to_string(min) +
                                              " to " + std::to_string(max));
        out = static_cast<std::int64_t>(number);
        return true;
    }

    bool Offset(const QJsonObject& object, const char* key, const std::string& path, int& out)
    {
        // Starting from the current setting makes an absent key write the same number back.
        std::int64_t value = out;
        if (!Integer(object, key, path, 1, 60, value))
            return false;
        out = static_cast<int>(value);
        return true;
    }

    bool Price(const QJsonObject& object, const char* key, const std::string& path, double& out)
    {
        const auto value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        if (!value.isDouble() || value.toDouble() <= 0 || value.toDouble() >= 1e9)
            return Fail(path + "." + key, "must be a number above 0 and below 1000000000");
        out = value.toDouble();
        return true;
    }

    // An absent key does not skip the parsing, so the text already in out must itself be a valid
    // amount. What is stored is the form PlainAmount gives, not the text as typed.
    bool Amount(const QJsonObject& object, const char* key, const std::string& path,
                std::string& out)
    {
        std::string text = out;
        if (!String(object, key, path, text, false))
            return false;
        const auto amount = ParseAmount(text);
        if (!amount)
            return Fail(path + "." + key, "must be an amount like \"25.00\"");
        out = PlainAmount(*amount);
        return true;
    }

    // The order of the steps matters: the currency must be known before the default style is
    // looked up, and the start price before the final price gets its default and is compared with
    // it.
    bool Item(const QJsonValue& value, const std::string& path, ItemData& item)
    {
        if (!value.isObject())
            return Fail(path, "must be an object");
        const auto object = value.toObject();
        if (!String(object, "id", path, item.id, true) ||
            !String(object, "title", path, item.title, true) ||
            !String(object, "currency", path, item.currency, true))
            return false;
        if (!IsItemId(item.id))
            return Fail(path + ".id", "must be 1 to 19 digits");
        std::string styleName;
        if (!String(object, "page", path, styleName, false))
            return false;
        // An empty page name is treated like an absent one, and the style then follows from the
        // currency. The error below blames the field that was really used: ".currency" if the
        // default lookup failed, ".page" if the name did.
        const auto style =
            styleName.empty() ? DefaultPageStyle(item.currency) : PageStyleFromName(styleName);
        if (!style)
            return Fail(path + (styleName.empty() ? ".currency" : ".page"), "unknown");
        item.style = *style;
        if (!Price(object, "startPrice", path, item.startPrice))
            return false;
        // Without this, an item with startPrice 5 and no finalPrice would keep the struct's 1.0
        // and fail the comparison below.
        item.finalPrice = item.startPrice;
        if (!Price(object, "finalPrice", path, item.finalPrice))
            return false;
        if (item.finalPrice < item.startPrice)
            return Fail(path + ".finalPrice", "must not be below startPrice");
        return Integer(object, "endsIn", path, -kTenYears, kTenYears, item.endsIn) &&
               Bool(object, "usUnavailable", path, item.usUnavailable) &&
               Bool(object, "removed", path, item.removed);
    }

    // The account's own offsets must have been read already, since they are the defaults of a
    // snipe that names none. The set holds the ids of all items in the data.
    bool Snipe(const QJsonValue& value, const std::string& path, const std::set<std::string>& items,
               const AccountData& account, SnipeData& snipe)
    {
        if (!value.isObject())
            return Fail(path, "must be an object");
        const auto object = value.toObject();
        snipe.offsetMain = account.offsetMain;
        snipe.offsetMirror = account.offsetMirror;
        // This default is parsed by Amount when the key is absent, so it cannot be left empty.
        snipe.maxBid = "0.00";
        snipe.group = "0";
        if (!String(object, "item", path, snipe.itemId, true))
            return false;
        if (!items.count(snipe.itemId))
            return Fail(path + ".item", "no such item");
        if (!Amount(object, "maxBid", path, snipe.maxBid) ||
            !String(object, "group", path, snipe.group, false))
            return false;
        if (!IsGroupText(snipe.group))
            return Fail(path + ".group", "must be \"0\", \"N\" or \"N/M\"");
        if (!Offset(object, "offsetMain", path, snipe.offsetMain) ||
            !Offset(object, "offsetMirror", path, snipe.offsetMirror) ||
            !String(object, "comment", path, snipe.comment, false) ||
            !String(object, "status", path, snipe.status, false) ||
            !String(object, "mirrorStatus", path, snipe.mirrorStatus, false))
            return false;
        // The free texts are stored only after CleanField. The item id and the group do not need
        // it: the first matched a known id and the second passed IsGroupText.
        snipe.comment = CleanField(snipe.comment);
        snipe.status = CleanField(snipe.status);
        snipe.mirrorStatus = CleanField(snipe.mirrorStatus);
        return true;
    }

    // Appends to out in the order of the array. An item may appear more than once here, unlike
    // among the snipes. When an entry is bad, the earlier ones are already in out, which does no
    // harm because ParseData then drops the whole account.
    bool WatchList(const QJsonValue& value, const std::string& path,
                   const std::set<std::string>& items, std::vector<WatchEntry>& out)
    {
        if (!value.isArray())
            return Fail(path, "must be an array");
        const auto array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const std::string entryPath = path + "[" + std::to_string(i) + "]";
            if (!array[i].isObject())
                return Fail(entryPath, "must be an object");
            WatchEntry entry;
            const auto object = array[i].toObject();
            if (!String(object, "item", entryPath, entry.itemId, true) ||
                !Amount(object, "maxBid", entryPath, entry.maxBid))
                return false;
            if (!items.count(entry.itemId))
                return Fail(entryPath + ".item", "no such item");
            out.push_back(entry);
        }
        return true;
    }

    bool Account(const QJsonValue& value, const std::string& path,
                 const std::set<std::string>& items, AccountData& account)
    {
        if (!value.isObject())
            return Fail(path, "must be an object");
        const auto object = value.toObject();
        // The placeholder is stored as it stands; no step here replaces it with a port.
        account.auctionHost = "localhost:{auctionPort}";
        if (!String(object, "username", path, account.userName, true) ||
            !String(object, "password", path, account.password, true) ||
            !String(object, "auctionHost", path, account.auctionHost, false) ||
            !Offset(object, "offsetMain", path, account.offsetMain) ||
            !Offset(object, "offsetMirror", path, account.offsetMirror) ||
            !Bool(object, "comments", path, account.comments) ||
            !Bool(object, "mirror", path, account.mirror))
            return false;
        if (account.userName.empty())
            return Fail(path + ".username", "must not be empty");
        if (account.auctionHost.empty() ||
            account.auctionHost.find_first_of(" \t\r\n") != std::string::npos)
            return Fail(path + ".auctionHost", "must be a host without spaces");
        const auto snipes = object.value(QLatin1String("snipes"));
        // An absent key passes and toArray then gives an empty array, so the account has no
        // snipes; an explicit null is an error.
        if (!snipes.isUndefined() && !snipes.isArray())
            return Fail(path + ".snipes", "must be an array");
        // The set belongs to this one account, so two accounts may snipe the same item while one
        // account may not do so twice.
        std::set<std::string> sniped;
        const auto snipeArray = snipes.toArray();
        for (qsizetype i = 0; i < snipeArray.size(); ++i) {
            SnipeData snipe;
            const std::string snipePath = path + ".snipes[" + std::to_string(i) + "]";
            if (!Snipe(snipeArray[i], snipePath, items, account, snipe))
                return false;
            if (!sniped.insert(snipe.itemId).second)
                return Fail(snipePath + ".item", "sniped twice");
            account.snipes.push_back(std::move(snipe));
        }
        const auto watchlist = object.value(QLatin1String("watchlist"));
        // Absent or null leaves the optional unset, which stands for no linked account, while "[]"
        // gives a list that exists but is empty. The emplace must come first, since the list is
        // filled through the dereferenced optional.
        if (!watchlist.isUndefined() && !watchlist.isNull()) {
            account.watchlist.emplace();
            if (!WatchList(watchlist, path + ".watchlist", items, *account.watchlist))
                return false;
        }
        const auto tovakList = object.value(QLatin1String("tovakList"));
        // An explicit null is refused here, because this list has no "not linked" state to
        // express.
        if (!tovakList.isUndefined() &&
            !WatchList(tovakList, path + ".tovakList", items, account.tovakList))
            return false;
        return true;
    }
};

} // namespace

std::optional<PageStyle> PageStyleFromName(std::string_view name)
{
    for (const auto& [style, styleName] : kStyleNames) {
        if (styleName == name)
            return style;
    }
    return std::nullopt;
}

std::string_view PageStyleName(PageStyle style)
{
    for (const auto& [candidate, name] : kStyleNames) {
        if (candidate == style)
            return name;
    }
    // Not reached for the declared styles, each of which has a row; it gives a result for a style
    // added to the enum but not to the table.
    return "us";
}

// Codes are compared exactly, so "usd" finds nothing. UsFont, UsPlain, GermanAlt and PoundUtf8 are
// not the default of a currency; an item gets them only by naming them in "page".
std::optional<PageStyle> DefaultPageStyle(std::string_view currency)
{
    static constexpr std::array<std::pair<std::string_view, PageStyle>, 11> kDefaults = {{
        {"USD", PageStyle::Us},
        {"EUR", PageStyle::German},
        {"GBP", PageStyle::PoundEntity},
        {"AUD", PageStyle::Australian},
        {"CAD", PageStyle::Canadian},
        {"CHF", PageStyle::Swiss},
        {"PLN", PageStyle::Polish},
        {"SGD", PageStyle::Singapore},
        {"MYR", PageStyle::Malaysian},
        {"PHP", PageStyle::Philippine},
        {"INR", PageStyle::Indian},
    }};
    for (const auto& [code, style] : kDefaults) {
        if (code == currency)
            return style;
    }
    return std::nullopt;
}

DataLoad ParseData(std::string_view json)
{
    DataLoad load;
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        load.error = "not JSON at offset " + std::to_string(parseError.offset) + ": " +
                     parseError.errorString().toStdString();
        return load;
    }
    if (!document.isObject()) {
        load.error = "the top level must be an object";
        return load;
    }
    const auto root = document.object();
    Reader reader;
    SandboxData data;

    const auto items = root.value(QLatin1String("items"));
    // A missing key fails this test too, while an empty array is accepted and gives a sandbox
    // without items.
    if (!items.isArray()) {
        load.error = "items: must be an array";
        return load;
    }
    std::set<std::string> itemIds;
    const auto itemArray = items.toArray();
    for (qsizetype i = 0; i < itemArray.size(); ++i) {
        ItemData item;
        const std::string path = "items[" + std::to_string(i) + "]";
        if (!reader.Item(itemArray[i], path, item)) {
            load.error = reader.error;
            return load;
        }
        // insert reports in second whether the id was new; false means an earlier item has it.
        if (!itemIds.insert(item.id).second) {
            load.error = path + ".id: listed twice";
            return load;
        }
        data.items.push_back(std::move(item));
    }

    const auto accounts = root.value(QLatin1String("accounts"));
    if (!accounts.isArray()) {
        load.error = "accounts: must be an array";
        return load;
    }
    std::set<std::string> userNames;
    const auto accountArray = accounts.toArray();
    for (qsizetype i = 0; i < accountArray.size(); ++i) {
        AccountData account;
        const std::string path = "accounts[" + std::to_string(i) + "]";
        if (!reader.Account(accountArray[i], path, itemIds, account)) {
            load.error = reader.error;
            return load;
        }
        if (!userNames.insert(account.userName).second) {
            load.error = path + ".username: listed twice";
            return load;
        }
        data.accounts.push_back(std::move(account));
    }
    load.data = std::move(data);
    return load;
}

DataLoad LoadDataFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        DataLoad load;
        load.error = path + ": cannot be read";
        return load;
    }
    std::ostringstream text;
    text << file.rdbuf();
    DataLoad load = ParseData(text.str());
    // The path goes in front of the parser's own text, for example "seed.json: items[2].id: listed
    // twice".
    if (!load.error.empty())
        load.error = path + ": " + load.error;
    return load;
}

} // namespace tzm::sandbox
