#include "snipes/ListingOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tzm
{
namespace
{

struct Arrival {
    std::uint64_t lease;
    std::uint64_t fetchedLogin;
    std::uint64_t currentLogin;
    bool shown;
};

// Listings as they reach the GUI thread, in that order, and whether each may be shown.
TEST(ListingOrder, ShowsOnlyListingsNewerThanTheShownOneOfTheCurrentLogin)
{
    ListingOrder order;
    const std::vector<Arrival> arrivals = {
        {2, 1, 1, true},  // the first listing
        {1, 1, 1, false}, // fetched before the one shown: dropped
        {2, 1, 1, false}, // the same one again
        {5, 1, 1, true},  {4, 1, 1, false},
        {6, 1, 2, false}, // fetched for the previous login, arriving after a new one
        {7, 2, 2, true},  {9, 2, 3, false}, // a login came between its fetch and its arrival
    };
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const Arrival& a = arrivals[i];
        EXPECT_EQ(order.Admit(a.lease, a.fetchedLogin, a.currentLogin), a.shown) << i;
    }
    EXPECT_EQ(order.ShownLogin(), 2u);
}

TEST(ListingOrder, ALoginEmptiesWhatIsShownButKeepsTheLeaseBar)
{
    ListingOrder order;
    ASSERT_TRUE(order.Admit(10, 1, 1));
    order.StartLogin(2);
    EXPECT_EQ(order.ShownLogin(), 2u);
    // A listing of the new login fetched under an older lease is still older than the shown one.
    EXPECT_FALSE(order.Admit(9, 2, 2));
    EXPECT_TRUE(order.Admit(11, 2, 2));
}

} // namespace
} // namespace tzm
