#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SandboxData.h"

namespace tzm::sandbox
{

class QueryString;

// The world behind the service and the auction site: items with their auctions, accounts with
// their snipes on the main and the mirror server, and the clocks. Not thread-safe; the server
// holds one lock around every call.
//
// Times: the auctions run on the real clock plus a shift that tests can advance; the service
// clock (the clock answer and the end times of the listings) is that plus the clock offset, so
// the time left that a client works out does not depend on the offset.
class ServiceState
{
public:
    struct Item : ItemData {
        std::int64_t end = 0; // on the auctions' clock
        // Set by the admin interface: the price from then on, live and final.
        std::optional<double> fixedPrice;
    };

    struct Outcome {
        bool ended = false;
        std::string status;       // empty while scheduled
        std::string mirrorStatus; // empty while scheduled
    };

    using Clock = std::function<std::int64_t()>;

    ServiceState(const SandboxData& data, int auctionPort, std::int64_t clockOffset,
                 Clock realNow = {});

    // Replaces everything with the data, its relative end times counted from now; the clock
    // offset goes back to the start value and the time shift to 0.
    void Load(const SandboxData& data);

    std::int64_t AuctionNow() const;
    std::int64_t ServiceNow() const;
    std::int64_t ClockOffset() const { return m_clockOffset; }
    void SetClockOffset(std::int64_t seconds) { m_clockOffset = seconds; }
    void TimeShift(std::int64_t seconds) { m_shift += seconds; }

    // User name and password as typed (8-bit text, already form-decoded). Null: rejected.
    AccountData* Authenticate(std::string_view userName, std::string_view password);

    // Answer texts, UTF-8.
    std::string ClockAnswer() const;
    std::string SettingsAnswer(const AccountData& account) const;
    std::string MainListing(const AccountData& account, bool withComments) const;
    std::string MirrorListing(const AccountData& account) const;
    std::string Add(AccountData& account, const QueryString& query);
    std::string Delete(AccountData& account, std::string_view itemId);
    std::string Purge(AccountData& account);
    std::string Import(AccountData& account, bool tovakList);
    std::string Upload(AccountData& account, std::string_view csv);

    // Admin: the item's price is `price` from now on, on its pages, in the listings and as its
    // final price. False when there is no such item.
    bool SetPrice(std::string_view id, double price);
    // Admin: the item's auction ends `seconds` from now on the auctions' clock (0: at once,
    // negative: it ended that long ago). False when there is no such item.
    bool SetEndIn(std::string_view id, std::int64_t seconds);
    // Admin: the final main and mirror status texts of the item's snipe in every account (or
    // only in the account `userName`, UTF-8, when given), shown once its auction has ended;
    // empty texts: worked out again from the prices. The number of snipes changed.
    std::size_t SetFinalStatus(std::string_view id, const std::optional<std::string>& userName,
                               const std::string& status, const std::string& mirrorStatus);

    const Item* FindItem(std::string_view id) const;
    double CurrentPrice(const Item& item) const;
    int BidCount(const Item& item) const;
    bool Ended(const Item& item) const { return AuctionNow() >= item.end; }

    // Outcomes of the account's snipes, index for index.
    std::vector<Outcome> Outcomes(const AccountData& account) const;
    std::string StateJson() const;

    const std::vector<AccountData>& Accounts() const { return m_accounts; }

private:
    const Item& ItemFor(std::string_view id);
    std::vector<std::size_t> ListingOrder(const AccountData& account) const;
    std::string AddSnipe(AccountData& account, SnipeData snipe, bool replace);

    Clock m_realNow;
    int m_auctionPort;
    std::int64_t m_startClockOffset;
    std::int64_t m_clockOffset;
    std::int64_t m_shift = 0;
    std::map<std::string, Item, std::less<>> m_items;
    std::vector<AccountData> m_accounts;
};

// Service limits.
inline constexpr std::size_t kMaxSnipesPerAccount = 4095;
inline constexpr std::size_t kMaxCommentBytes = 1000;

} // namespace tzm::sandbox
