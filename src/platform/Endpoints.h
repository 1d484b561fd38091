#pragma once

#include <optional>
#include <string>

namespace tzm
{

// Where the program's peers are. Compiled-in defaults; `--config FILE` may override any of them.
struct Endpoints {
    std::string serviceHost = "tovak.example";
    int servicePort = 443;
    std::string caFile; // empty: the system trust store
    std::string auctionUsHost = "www.ebay.com";
    std::string auctionUsDefaultHost = "cgi.ebay.com";
    std::string auctionGermanHost = "www.ebay.de";
    int auctionPort = 443;
    std::string auctionCaFile; // empty: the system trust store
    std::string paymentHost = "www.paypal.com";
    std::string payeeAccount = "payments@tovak.example";
    std::string supportAddress = "support@tovak.example";
    std::string uploadReferer = "https://tovak.example/";
};

struct EndpointsLoad {
    std::optional<Endpoints> endpoints;
    std::string error; // names the file and, where it applies, the key
};

// Reads the INI file over the defaults. A missing or unreadable file, a syntax error, an unknown
// key or a malformed value is an error.
EndpointsLoad LoadEndpoints(const std::string& path);

} // namespace tzm
