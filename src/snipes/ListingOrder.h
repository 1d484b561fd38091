#pragma once

#include <cstdint>

namespace tzm
{

// Which listing results the grid may still take. Listings fetched by different threads can
// arrive out of order, and one fetched before a login belongs to the previous account: a
// result fetched under an older service lease than the one shown, or under another login than
// the current one, is dropped. Plain state without locking; the window keeps one on the GUI
// thread.
class ListingOrder
{
public:
    // True when a listing fetched under `lease` with the credentials of login `fetchedLogin`
    // may replace what is shown while `currentLogin` is signed in; it then counts as shown.
    bool Admit(std::uint64_t lease, std::uint64_t fetchedLogin, std::uint64_t currentLogin);
    // A login emptied the grid: what is shown now belongs to `login`.
    void StartLogin(std::uint64_t login);
    // The login of the shown rows.
    std::uint64_t ShownLogin() const { return m_shownLogin; }

private:
    std::uint64_t m_shownLease = 0;
    std::uint64_t m_shownLogin = 0;
};

} // namespace tzm
