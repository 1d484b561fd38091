#include "snipes/ListingOrder.h"

namespace tzm
{

bool ListingOrder::Admit(std::uint64_t lease, std::uint64_t fetchedLogin,
                         std::uint64_t currentLogin)
{
    if (fetchedLogin != currentLogin || lease <= m_shownLease)
        return false;
    m_shownLease = lease;
    m_shownLogin = fetchedLogin;
    return true;
}

void ListingOrder::StartLogin(std::uint64_t login)
{
    // Leases keep counting across logins, so the lease shown stays the bar to pass.
    m_shownLogin = login;
}

} // namespace tzm
