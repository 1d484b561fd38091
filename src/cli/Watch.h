#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/Endpoints.h"
#include "snipes/SnipeEvents.h"

namespace tzm::cli
{

struct WatchOptions {
    bool json = false;
    int intervalSeconds = 60;
    int rounds = 0; // 0: until a signal
};

// What the watch needs of the service, from the command that runs it. Each reports its own
// failure on standard error (as list does) and gives the exit code; nothing when it succeeded.
struct WatchService {
    // The settings retrieval; comments tells whether listings carry comments.
    std::function<std::optional<int>(bool& comments)> retrieveSettings;
    // One listing, with the service time it was taken at.
    std::function<std::optional<int>(bool comments, SnipeLook& look)> list;
    // The round's prices, once read into the look's high bids (optional).
    std::function<void(const SnipeLook& look)> pricesRead;
    // Ends the transfer under way and every later one; called from another thread.
    std::function<void()> cancel;
    // The price rounds' status texts, as the window's panel shows them (8-bit); may be empty.
    std::function<void(const std::string& latin1Text)> status;
};

// tovak-cli watch: SIGINT and SIGTERM are taken from the moment it starts until it returns.
// Rounds of listing and price reading every intervalSeconds; the events of each round are printed
// to out as they come. Gives the exit code: 0 after the rounds or a signal; the first round's
// failure code.
int RunWatch(const WatchOptions& options, const Endpoints& endpoints, const WatchService& service,
             std::FILE* out, std::FILE* err);

// One event line: "AT EVENT ITEM TITLE: WHAT", or with json one JSON object (UTF-8, no line end).
// at is the ISO 8601 UTC time the round was read.
std::string WatchLine(const SnipeEvent& event, const std::string& at, bool json);

} // namespace tzm::cli
