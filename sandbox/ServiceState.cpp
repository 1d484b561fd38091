/*
 * Simulates a sniping service's accounts and auctions in memory and writes its text answers from
 * them. Load fills the items and accounts, and Authenticate then hands out the account that the
 * listing and changing calls work on. How far an auction has got is not stored: price, bid count
 * and result are worked out on demand from the end time, the final price and the clock. Add,
 * Import and Upload put their snipes in through AddSnipe, while the listings, Purge and StateJson
 * read their results from Outcomes, whose entries match the snipe list by index.
 */
#include "ServiceState.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "QueryString.h"
#include "TextUtil.h"
#include "UploadCsv.h"

namespace tzm::sandbox
{
namespace
{

constexpr std::string_view kAuctionPortPlaceholder = "{auctionPort}";

// Prices are compared as whole cents, because doubles that print the same can differ in their last
// bits: 0.1 + 0.2 and 0.3 are unequal as doubles but both give 30 here.
std::int64_t Cents(double amount)
{
    return std::llround(amount * 100);
}

// Must give the same number for the same text in every run, since ItemFor derives prices from it;
// std::hash does not promise that. The multiplication is meant to wrap around at 64 bits.
std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (char c : text) {
        // Through unsigned char, so that bytes from 0x80 up do not sign-extend and flip the upper
        // bits where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A record opens with the separator and has one after each field, so the last field is closed like
// the others and an empty field shows as two separators in a row. CleanField keeps the text of a
// field from adding separators or line breaks of its own.
std::string Record(const std::vector<std::string>& fields)
{
    std::string record(kSeparator);
    for (const auto& field : fields) {
        record += CleanField(field);
        record += kSeparator;
    }
    record += '\n';
    return record;
}

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

ServiceState::ServiceState(const SandboxData& data, int auctionPort, std::int64_t clockOffset,
                           Clock realNow)
    : m_realNow(realNow ? std::move(realNow)
                        : [] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      m_auctionPort(auctionPort), m_startClockOffset(clockOffset), m_clockOffset(clockOffset)
{
    // Load reads the clock, the port and the start offset, so it has to run after the initializers
    // have set them.
    Load(data);
}

// Both clocks are reset before the time is read, so the end times count from the real time and not
// from a shift left over from earlier tests. The account list is replaced as a whole: a pointer
// from Authenticate must not be used after this call.
void ServiceState::Load(const SandboxData& data)
{
    m_shift = 0;
    m_clockOffset = m_startClockOffset;
    // Read once for all items, so that items with the same endsIn end in the same second.
    const std::int64_t now = AuctionNow();
    m_items.clear();
    for (const auto& itemData : data.items) {
        Item item;
        static_cast<ItemData&>(item) = itemData;
        item.end = now + itemData.endsIn;
        // With a duplicate id the later entry replaces the earlier one.
        m_items[item.id] = item;
    }
    m_accounts = data.accounts;
    for (auto& account : m_accounts) {
        // The data cannot know the port in advance, so the host text may carry a placeholder for
        // it. The first occurrence is filled in; a host without one stays as it is.
        const auto placeholder = account.auctionHost.find(kAuctionPortPlaceholder);
        if (placeholder != std::string::npos)
            account.auctionHost.replace(placeholder, kAuctionPortPlaceholder.size(),
                                        std::to_string(m_auctionPort));
    }
}

std::int64_t ServiceState::AuctionNow() const
{
    return m_realNow() + m_shift;
}

std::int64_t ServiceState::ServiceNow() const
{
    return AuctionNow() + m_clockOffset;
}

// The typed text arrives as Latin-1 and is converted before comparing, because the accounts hold
// UTF-8. The first account with the name decides: a wrong password ends the search even if a later
// account has the same name. The pointer leads into m_accounts, so changes made through it last
// until the next Load.
AccountData* ServiceState::Authenticate(std::string_view userName, std::string_view password)
{
    const std::string name = Latin1ToUtf8(userName);
    const std::string secret = Latin1ToUtf8(password);
    for (auto& account : m_accounts) {
        if (account.userName == name)
            return account.password == secret ? &account : nullptr;
    }
    return nullptr;
}

std::string ServiceState::ClockAnswer() const
{
    return "OK" + std::string(kSeparator) + std::to_string(ServiceNow()) + std::string(kSeparator) +
           "\n";
}

// The values are told apart by single spaces, so a space in the host would move all that follow.
// The two flags are written differently, t or f for comments and 1 or 0 for the mirror, and a
// space stands before the line break.
std::string ServiceState::SettingsAnswer(const AccountData& account) const
{
    return "OK " + account.auctionHost + " " + std::to_string(account.offsetMain) + " " +
           std::to_string(account.offsetMirror) + " " + (account.comments ? "t" : "f") + " " +
           (account.mirror ? "1" : "0") + " \n";
}

const ServiceState::Item* ServiceState::FindItem(std::string_view id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : &found->second;
}

// Returns a known item or makes one up and stores it, so later lookups find it too. The reference
// stays valid while other items are added, because std::map does not move its entries. The end
// counts from the first request, so after a Load the same id starts a new auction with the same
// prices and length.
const ServiceState::Item& ServiceState::ItemFor(std::string_view id)
{
    if (const auto* item = FindItem(id))
        return *item;
    // An item the data does not know: made up from its number, so the same id always gives the
    // same auction.
    const std::uint64_t hash = Fnv1a(id);
    Item item;
    item.id = std::string(id);
    item.title = "Sandbox item " + item.id;
    item.currency = "USD";
    item.style = PageStyle::Us;
    // Each value takes its own shift of the hash. The start price falls between 5.00 and 204.99.
    item.startPrice =
        5 + static_cast<double>(hash % 200) + static_cast<double>((hash >> 8) % 100) / 100;
    // The factor runs from 1.20 to 2.69, so the final price is above the start; rounding brings it
    // to whole cents. With a start of 10.00 and a remainder of 30 the factor is 1.5 and the final
    // price 15.00.
    item.finalPrice =
        std::round(item.startPrice * (1.2 + static_cast<double>((hash >> 16) % 150) / 100) * 100) /
        100;
    // From ten minutes to just under three days and ten minutes. The lower bound means that a new
    // item has not ended when AddSnipe checks it right afterwards.
    item.endsIn = 600 + static_cast<std::int64_t>((hash >> 24) % (3 * 86400));
    item.end = AuctionNow() + item.endsIn;
    return m_items.emplace(item.id, item).first->second;
}

// The live price comes from fixedPrice and the results in Outcomes from finalPrice, so both are
// set. An unknown id is refused here, not made up as in ItemFor.
bool ServiceState::SetPrice(std::string_view id, double price)
{
    const auto found = m_items.find(id);
    if (found == m_items.end())
        return false;
    Item& item = found->second;
    item.fixedPrice = price;
    item.finalPrice = price;
    // Keeps the start from lying above the final price. With a start of 10 a new price of 5 lowers
    // the start to 5, and BidCount then reports no bids; a price of 12 leaves the start at 10.
    item.startPrice = std::min(item.startPrice, price);
    return true;
}

bool ServiceState::SetEndIn(std::string_view id, std::int64_t seconds)
{
    const auto found = m_items.find(id);
    if (found == m_items.end())
        return false;
    found->second.end = AuctionNow() + seconds;
    return true;
}

// The texts are stored in the snipes and have no effect until Outcomes finds the auction ended.
// Without a user name the snipes of all accounts are changed; 0 comes back when nothing matched.
std::size_t ServiceState::SetFinalStatus(std::string_view id,
                                         const std::optional<std::string>& userName,
                                         const std::string& status, const std::string& mirrorStatus)
{
    std::size_t changed = 0;
    for (AccountData& account : m_accounts) {
        if (userName && account.userName != *userName)
            continue;
        for (SnipeData& snipe : account.snipes) {
            if (snipe.itemId != id)
                continue;
            snipe.status = status;
            snipe.mirrorStatus = mirrorStatus;
            ++changed;
        }
    }
    return changed;
}

// A fixed price wins over the clock, and after the end the final price holds. Before that the
// price climbs from start to final: from 10.00 to 20.00 with 900 seconds left the share is 0.5 and
// the price 15.00.
double ServiceState::CurrentPrice(const Item& item) const
{
    if (item.fixedPrice)
        return *item.fixedPrice;
    const std::int64_t left = item.end - AuctionNow();
    if (left <= 0)
        return item.finalPrice;
    // Bids pile up towards the end: a fraction 900 / (900 + seconds left) of the rise is there.
    const double share = 900.0 / (900.0 + static_cast<double>(left));
    const double price = item.startPrice + (item.finalPrice - item.startPrice) * share;
    // Rounded down to a whole cent, and capped so that a live price never exceeds the final one.
    return std::min(item.finalPrice, std::floor(price * 100) / 100);
}

// Equal start and final prices mean that nobody bid. Otherwise the count follows the same curve as
// the price: 1 long before the end, 16 with 900 seconds left and 31 from the end on.
int ServiceState::BidCount(const Item& item) const
{
    if (Cents(item.finalPrice) == Cents(item.startPrice))
        return 0;
    // Held at 0 after the end; otherwise the share would go on growing and the divisor would reach
    // zero 900 seconds later.
    const std::int64_t left = std::max<std::int64_t>(0, item.end - AuctionNow());
    const double share = 900.0 / (900.0 + static_cast<double>(left));
    return 1 + static_cast<int>(share * 30);
}

// Works in three steps: single snipes get their status at once, grouped ones are collected and
// settled together, and the mirror texts come last because they may copy the main ones. A snipe
// whose item is unknown keeps an empty, not ended outcome, so Purge leaves it in the list.
std::vector<ServiceState::Outcome> ServiceState::Outcomes(const AccountData& account) const
{
    const std::int64_t now = AuctionNow();
    std::vector<Outcome> outcomes(account.snipes.size());
    std::map<int, std::vector<std::size_t>> groups;
    // A bid equal to the final price wins: against 15.00 a bid of 15.00 gives WON and 14.99
    // OUTBID. A bid that cannot be read counts as 0.
    const auto wins = [&](std::size_t i, const Item& item) {
        return Cents(ParseAmount(account.snipes[i].maxBid).value_or(0)) >= Cents(item.finalPrice);
    };
    for (std::size_t i = 0; i < account.snipes.size(); ++i) {
        const auto& snipe = account.snipes[i];
        const Item* item = FindItem(snipe.itemId);
        if (!item)
            continue;
        outcomes[i].ended = now >= item->end;
        const int group = GroupNumber(snipe.group);
        if (group > 0) {
            groups[group].push_back(i);
        } else if (outcomes[i].ended) {
            // A text set through SetFinalStatus comes first, then the removal of the listing, and
            // the prices decide what is left.
            if (!snipe.status.empty())
                outcomes[i].status = snipe.status;
            else if (item->removed)
                outcomes[i].status = "CANCELLED - LISTING REMOVED";
            else
                outcomes[i].status = wins(i, *item) ? "WON" : "OUTBID";
        }
    }
    // A group bids on its items in the order they end until it has won as many as it needs.
    for (auto& [number, members] : groups) {
        // Auctions that end in the same second are taken in snipe list order, which keeps the
        // result the same from call to call. FindItem cannot return null here, since unknown items
        // were left out when the groups were collected.
        std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            const auto endA = FindItem(account.snipes[a].itemId)->end;
            const auto endB = FindItem(account.snipes[b].itemId)->end;
            return endA != endB ? endA < endB : a < b;
        });
        // If the members disagree on the number of wins, the one that ends first decides.
        const int needed = GroupWinsNeeded(account.snipes[members.front()].group);
        int won = 0;
        for (const std::size_t i : members) {
            if (!outcomes[i].ended)
                continue;
            const Item& item = *FindItem(account.snipes[i].itemId);
            auto& status = outcomes[i].status;
            // A set text also beats the group rule. For a group "3/2" with three ended auctions
            // and high enough bids, the first two read WON and the third NOT BID - GROUP WON,
            // which comes before the check for a removed listing.
            if (!account.snipes[i].status.empty())
                status = account.snipes[i].status;
            else if (won >= needed)
                status = "NOT BID - GROUP WON";
            else if (item.removed)
                status = "CANCELLED - LISTING REMOVED";
            else
                status = wins(i, item) ? "WON" : "OUTBID";
            // Looks at the text and not at how it came about, so a status set to exactly WON uses
            // up one of the group's wins as well.
            if (status == "WON")
                ++won;
        }
    }
    for (std::size_t i = 0; i < account.snipes.size(); ++i) {
        // An ended auction without a mirror text of its own shows the main status on the mirror
        // too.
        if (outcomes[i].ended)
            outcomes[i].mirrorStatus = account.snipes[i].mirrorStatus.empty()
                                           ? outcomes[i].status
                                           : account.snipes[i].mirrorStatus;
    }
    return outcomes;
}

// Gives indexes into the snipe list, sorted by end time and then by id as text, where "10" comes
// before "9". Unknown items are left out, so callers can use the FindItem result for these indexes
// without a null check.
std::vector<std::size_t> ServiceState::ListingOrder(const AccountData& account) const
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < account.snipes.size(); ++i) {
        if (FindItem(account.snipes[i].itemId))
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& itemA = *FindItem(account.snipes[a].itemId);
        const auto& itemB = *FindItem(account.snipes[b].itemId);
        return itemA.end != itemB.end ? itemA.end < itemB.end : itemA.id < itemB.id;
    });
    return order;
}

std::string ServiceState::MainListing(const AccountData& account, bool withComments) const
{
    std::string answer = "OK MAIN LISTED\n";
    const auto outcomes = Outcomes(account);
    // The index i is the place in the snipe list, not in the sorted order, and so fits both
    // account.snipes and outcomes.
    for (const std::size_t i : ListingOrder(account)) {
        const auto& snipe = account.snipes[i];
        const Item& item = *FindItem(snipe.itemId);
        // Readers go by position, so the order of the fields is part of the answer format. The end
        // gets the clock offset but not the shift, which AuctionNow already counts in: with an
        // offset of 3600 and 100 seconds left, end and ServiceNow both move by 3600 and still
        // differ by 100.
        std::vector<std::string> fields = {
            snipe.itemId,
            std::to_string(item.end + m_clockOffset),
            PlainAmount(CurrentPrice(item)),
            snipe.maxBid,
            outcomes[i].ended ? "Y" : "N",
            outcomes[i].status,
            item.title,
            snipe.group,
            item.currency,
            std::to_string(snipe.offsetMain),
        };
        // Appended last, so the other fields keep their places with or without it.
        if (withComments)
            fields.push_back(snipe.comment);
        answer += Record(fields);
    }
    return answer;
}

// An account without the mirror gets the heading line alone. Snipes in a group are left out, and
// unlike in the main listing a record has no current price and no comment.
std::string ServiceState::MirrorListing(const AccountData& account) const
{
    std::string answer = "OK MIRROR LISTED\n";
    if (!account.mirror)
        return answer;
    const auto outcomes = Outcomes(account);
    for (const std::size_t i : ListingOrder(account)) {
        const auto& snipe = account.snipes[i];
        if (snipe.group != "0")
            continue;
        const Item& item = *FindItem(snipe.itemId);
        answer += Record({
            snipe.itemId,
            std::to_string(item.end + m_clockOffset),
            snipe.maxBid,
            outcomes[i].ended ? "Y" : "N",
            outcomes[i].mirrorStatus,
            item.title,
            snipe.group,
            item.currency,
            std::to_string(snipe.offsetMirror),
        });
    }
    return answer;
}

// An empty result means accepted; otherwise it is the complete refusal with its line break. An
// unknown id creates its item here, even if the snipe is refused afterwards, so callers have to
// check the id first.
std::string ServiceState::AddSnipe(AccountData& account, SnipeData snipe, bool replace)
{
    const Item& item = ItemFor(snipe.itemId);
    if (item.removed)
        return "ERROR: item " + item.id + " is not available on eBay\n";
    if (Ended(item))
        return "ERROR: the auction of item " + item.id + " has already ended\n";
    const auto existing =
        std::find_if(account.snipes.begin(), account.snipes.end(),
                     [&](const SnipeData& s) { return s.itemId == snipe.itemId; });
    // Replacing is allowed on a full list because the count does not grow. The whole snipe is
    // exchanged, so status texts set earlier are not carried over.
    if (existing != account.snipes.end()) {
        if (!replace)
            return "ERROR: item " + item.id + " is already in your snipe list\n";
        *existing = std::move(snipe);
        return {};
    }
    if (account.snipes.size() >= kMaxSnipesPerAccount)
        return "ERROR: you have reached the limit of " + std::to_string(kMaxSnipesPerAccount) +
               " snipes\n";
    account.snipes.push_back(std::move(snipe));
    return {};
}

// The checks run in a fixed order and the first failure gives the answer, before anything is
// changed. A missing group means 0 and a missing comment an empty one, while a missing id, bid or
// offset is refused.
std::string ServiceState::Add(AccountData& account, const QueryString& query)
{
    const std::string itemId = query.Get("itemid").value_or("");
    if (!IsItemId(itemId))
        return "ERROR: invalid item number\n";
    const auto maxBid = ParseAmount(query.Get("maxbid").value_or(""));
    if (!maxBid || *maxBid <= 0)
        return "ERROR: invalid maximum bid\n";
    // Takes a plain number, so a text with a slash such as "3/2" is refused here.
    const auto group = ParseInteger(query.Get("snipegroup").value_or("0"), 0, 99);
    if (!group)
        return "ERROR: invalid snipe group\n";
    const auto offset = ParseInteger(query.Get("bidoffset").value_or(""), 1, 60);
    if (!offset)
        return "ERROR: invalid bid offset\n";
    // Without the mirror the parameter is ignored and the account's own offset stored, so that a
    // wrong value cannot block the request.
    std::optional<std::int64_t> mirrorOffset = account.offsetMirror;
    if (account.mirror)
        mirrorOffset = ParseInteger(query.Get("bidoffsetmirror").value_or(""), 1, 60);
    if (!mirrorOffset)
        return "ERROR: invalid mirror bid offset\n";
    const std::string comment = query.Get("comment").value_or("");
    // The limit counts the bytes as received; the UTF-8 text stored later can be up to twice as
    // long.
    if (comment.size() > kMaxCommentBytes)
        return "ERROR: comment too long\n";

    SnipeData snipe;
    snipe.itemId = itemId;
    // Stored in one form however it was typed: "5" and "5.0" both become "5.00".
    snipe.maxBid = PlainAmount(*maxBid);
    snipe.group = std::to_string(*group);
    snipe.offsetMain = static_cast<int>(*offset);
    snipe.offsetMirror = static_cast<int>(*mirrorOffset);
    snipe.comment = CleanField(Latin1ToUtf8(comment));
    const std::string refusal = AddSnipe(account, std::move(snipe), false);
    return refusal.empty() ? "ADDED " + itemId + "\n" : refusal;
}

// The refusal repeats the id, so it is cut to 40 bytes and cleaned of line breaks and separators
// first. The cut comes before the conversion and so cannot split a UTF-8 character.
std::string ServiceState::Delete(AccountData& account, std::string_view itemId)
{
    const auto found = std::find_if(account.snipes.begin(), account.snipes.end(),
                                    [&](const SnipeData& s) { return s.itemId == itemId; });
    if (itemId.empty() || found == account.snipes.end())
        return "ERROR: item " + CleanField(Latin1ToUtf8(itemId.substr(0, 40))) +
               " is not in your snipe list\n";
    account.snipes.erase(found);
    return "DELETED\n";
}

std::string ServiceState::Purge(AccountData& account)
{
    // Has to be worked out before snipes are moved out of the list, as it reads all of them and
    // its indexes refer to the old order.
    const auto outcomes = Outcomes(account);
    std::vector<SnipeData> kept;
    for (std::size_t i = 0; i < account.snipes.size(); ++i) {
        if (!outcomes[i].ended)
            kept.push_back(std::move(account.snipes[i]));
    }
    account.snipes = std::move(kept);
    return "COMPLETEDPURGED\n";
}

// Copies snipes from one of the account's two lists. An account without a linked watchlist gets an
// error, whereas an empty list imports 0.
std::string ServiceState::Import(AccountData& account, bool tovakList)
{
    if (!tovakList && !account.watchlist)
        return "ERROR: no eBay account is linked to this Tovak account\n";
    const auto& entries = tovakList ? account.tovakList : *account.watchlist;
    int imported = 0;
    for (const auto& entry : entries) {
        // FindItem and not ItemFor, so that an import does not make up items. Entries that
        // AddSnipe refuses, such as duplicates or ended auctions, are missing from the count
        // without further notice.
        const Item* item = FindItem(entry.itemId);
        if (!item)
            continue;
        SnipeData snipe;
        snipe.itemId = entry.itemId;
        snipe.maxBid = entry.maxBid;
        snipe.group = "0";
        snipe.offsetMain = account.offsetMain;
        snipe.offsetMirror = account.offsetMirror;
        if (AddSnipe(account, std::move(snipe), false).empty())
            ++imported;
    }
    return "OK WATCHLIST IMPORTED " + std::to_string(imported) + "\n";
}

std::string ServiceState::Upload(AccountData& account, std::string_view csv)
{
    const CsvParse parse = ParseUploadCsv(csv);
    // An error in the file as a whole ends the upload before any snipe is changed; after that each
    // row succeeds or fails on its own.
    if (!parse.error.empty())
        return "ERROR: " + CleanField(Latin1ToUtf8(parse.error)) + "\n";
    int imported = 0;
    int skipped = 0;
    for (const auto& row : parse.snipes) {
        SnipeData snipe;
        snipe.itemId = row.itemId;
        snipe.maxBid = row.maxBid;
        snipe.group = row.group;
        snipe.offsetMain = row.offset;
        snipe.offsetMirror = account.mirror ? row.mirrorOffset : account.offsetMirror;
        // A long comment is shortened here, where Add refuses it.
        snipe.comment = CleanField(Latin1ToUtf8(row.comment.substr(0, kMaxCommentBytes)));
        // Existing snipes are overwritten. If an item is in the file twice the later row stands,
        // and both count as imported.
        if (AddSnipe(account, std::move(snipe), true).empty())
            ++imported;
        else
            ++skipped;
    }
    return "STATUS OK " + std::to_string(imported) + " imported, " + std::to_string(skipped) +
           " skipped\n";
}

std::string ServiceState::StateJson() const
{
    QJsonObject root;
    // The casts matter where std::int64_t is long: the QJsonValue constructors would then be
    // ambiguous.
    root["auctionNow"] = static_cast<qint64>(AuctionNow());
    root["serviceNow"] = static_cast<qint64>(ServiceNow());
    root["clockOffset"] = static_cast<qint64>(m_clockOffset);
    root["timeShift"] = static_cast<qint64>(m_shift);
    QJsonArray items;
    for (const auto& [id, item] : m_items) {
        QJsonObject object;
        object["id"] = Q(item.id);
        object["title"] = Q(item.title);
        object["currency"] = Q(item.currency);
        object["page"] = Q(std::string(PageStyleName(item.style)));
        // On the auctions' clock, to be compared with auctionNow; the listings add the clock
        // offset to it.
        object["end"] = static_cast<qint64>(item.end);
        object["ended"] = Ended(item);
        object["price"] = Q(PlainAmount(CurrentPrice(item)));
        object["usUnavailable"] = item.usUnavailable;
        object["removed"] = item.removed;
        items.append(object);
    }
    root["items"] = items;
    QJsonArray accounts;
    for (const auto& account : m_accounts) {
        QJsonObject object;
        object["username"] = Q(account.userName);
        object["auctionHost"] = Q(account.auctionHost);
        object["offsetMain"] = account.offsetMain;
        object["offsetMirror"] = account.offsetMirror;
        object["comments"] = account.comments;
        object["mirror"] = account.mirror;
        const auto outcomes = Outcomes(account);
        QJsonArray snipes;
        for (const std::size_t i : ListingOrder(account)) {
            const auto& snipe = account.snipes[i];
            QJsonObject s;
            s["item"] = Q(snipe.itemId);
            s["maxBid"] = Q(snipe.maxBid);
            s["group"] = Q(snipe.group);
            s["offsetMain"] = snipe.offsetMain;
            s["offsetMirror"] = snipe.offsetMirror;
            // The same condition by which MirrorListing includes a snipe.
            s["onMirror"] = account.mirror && snipe.group == "0";
            s["comment"] = Q(snipe.comment);
            s["ended"] = outcomes[i].ended;
            s["status"] = Q(outcomes[i].status);
            s["mirrorStatus"] = Q(outcomes[i].mirrorStatus);
            snipes.append(s);
        }
        object["snipes"] = snipes;
        const auto entries = [](const std::vector<WatchEntry>& list) {
            QJsonArray array;
            for (const auto& entry : list)
                array.append(QJsonObject{{"item", Q(entry.itemId)}, {"maxBid", Q(entry.maxBid)}});
            return array;
        };
        // The key is missing when no watchlist is linked, which sets that case apart from an empty
        // list.
        if (account.watchlist)
            object["watchlist"] = entries(*account.watchlist);
        object["tovakList"] = entries(account.tovakList);
        accounts.append(object);
    }
    root["accounts"] = accounts;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace tzm::sandbox
