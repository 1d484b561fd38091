#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "service/RequestFrame.h"

namespace tzm
{

// The process-wide state shared by the windows and the workers. Flags and numbers are atomics;
// texts and the credentials pair are replaced as one unit under a mutex.
class AppState
{
public:
    // Pending actions: the GUI thread sets 1, the owning worker clears to 0.
    std::atomic<int> AddRequested{0};
    std::atomic<int> RefreshRequested{0};
    std::atomic<int> DeleteRequested{0};
    std::atomic<int> PurgeRequested{0};
    std::atomic<int> EditRequested{0};

    std::atomic<bool> CommentsEnabled{false};
    std::atomic<bool> MirrorEnabled{false};
    std::atomic<std::uint32_t> RefreshIntervalSeconds{5};
    std::atomic<bool> VariableRefresh{true};
    std::atomic<std::int32_t> ClockSkew{0};
    std::atomic<std::int32_t> LastPriceRefresh{0};
    // The grid row the edit dialog shows; 0 while it is closed.
    std::atomic<int> EditRow{0};

    Credentials credentials() const;
    // Every setCredentials() is a new login with a higher number; results fetched under another
    // login's number belong to another account.
    void setCredentials(Credentials credentials);
    struct Login {
        Credentials credentials;
        std::uint64_t number = 0;
    };
    Login login() const;
    std::uint64_t loginNumber() const;
    // A user name and a password to send; without both no service action starts.
    bool hasCredentials() const;

    std::string auctionHost() const;
    void setAuctionHost(std::string host);
    std::string defaultOffsetMain() const;
    std::string defaultOffsetMirror() const;
    void setDefaultOffsets(std::string main, std::string mirror);

private:
    mutable std::mutex m_mutex;
    Credentials m_credentials;
    std::uint64_t m_loginNumber = 0;
    std::string m_auctionHost;
    std::string m_defaultOffsetMain = "6";
    std::string m_defaultOffsetMirror = "6";
};

} // namespace tzm
