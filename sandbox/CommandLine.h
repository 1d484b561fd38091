#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tzm::sandbox
{

struct CommandLine {
    int servicePort = 0; // 0: a free port
    int auctionPort = 0;
    std::string caOut;
    std::string writeConfig;
    std::string dataFile; // empty: the built-in demo seed
    std::int64_t clockOffset = 0;
    std::string certHost;
    bool selfSigned = false;
    std::string certValidity; // empty, "expired" or "future"
    std::string bind = "127.0.0.1";
    bool help = false;
};

struct CommandLineParse {
    std::optional<CommandLine> options;
    std::string error;
};

CommandLineParse ParseCommandLine(const std::vector<std::string>& arguments);

// 127.0.0.0/8, ::1 or "localhost" (which stands for 127.0.0.1).
bool IsLoopbackAddress(std::string_view address);

std::string_view UsageText();

} // namespace tzm::sandbox
