/*
 * Guards the texts and the credentials pair that GUI and worker threads share: each accessor takes
 * the one mutex, and getters return copies, so a result stays valid after a later set. The login
 * number rises with each stored pair, letting a worker compare numbers to notice a login made
 * during its work.
 */
#include "service/AppState.h"

#include "service/FormEncoding.h"
#include "text/ActivityLog.h"

namespace tzm
{

Credentials AppState::credentials() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_credentials;
}

void AppState::setCredentials(Credentials credentials)
{
    // The activity log masks the password, as typed and as sent, wherever a text repeats it.
    SessionLog().SetSecrets({credentials.encodedPassword, FormDecode(credentials.encodedPassword)});
    // Locked only after the log knows the new password, so no reader can get the pair before it is
    // masked.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = std::move(credentials);
    ++m_loginNumber;
}

// Pair and number come from one lock; separate credentials() and loginNumber() calls could
// straddle a new login.
AppState::Login AppState::login() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Login{m_credentials, m_loginNumber};
}

std::uint64_t AppState::loginNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loginNumber;
}

bool AppState::hasCredentials() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_credentials.encodedUserName.empty() && !m_credentials.encodedPassword.empty();
}

std::string AppState::auctionHost() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_auctionHost;
}

void AppState::setAuctionHost(std::string host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_auctionHost = std::move(host);
}

std::string AppState::defaultOffsetMain() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_defaultOffsetMain;
}

std::string AppState::defaultOffsetMirror() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_defaultOffsetMirror;
}

void AppState::setDefaultOffsets(std::string main, std::string mirror)
{
    // The copy is finished before the lock is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultOffsetMain = std::move(main);
    m_defaultOffsetMirror = std::move(mirror);
}

} // namespace tzm
