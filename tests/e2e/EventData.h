#pragma once

// The sandbox data of the notification and watch tests: three ungrouped snipes on both
// servers, ending in two hours. 1103 is outbid from the start (its price is above 250.00), the
// others are not; 1104 is kept for a last event. A second account holds 1101 below its price.
namespace tzm::test
{

inline constexpr const char* kEventData = R"({
  "items": [
    {"id": "1101", "title": "Leica M6 <classic> & case", "currency": "USD", "page": "us", "startPrice": 1000, "finalPrice": 1100, "endsIn": 7200},
    {"id": "1102", "title": "Brass sextant", "currency": "USD", "page": "us", "startPrice": 50, "finalPrice": 60, "endsIn": 7200},
    {"id": "1103", "title": "Omega Speedmaster", "currency": "USD", "page": "us", "startPrice": 300, "finalPrice": 320, "endsIn": 7200},
    {"id": "1104", "title": "Zippo lighter", "currency": "USD", "page": "us", "startPrice": 20, "finalPrice": 30, "endsIn": 7200}
  ],
  "accounts": [
    {"username": "watch user", "password": "watch pass", "mirror": true, "comments": false,
     "snipes": [
       {"item": "1101", "maxBid": "1200.00", "group": "0"},
       {"item": "1102", "maxBid": "100.00", "group": "0"},
       {"item": "1103", "maxBid": "250.00", "group": "0"},
       {"item": "1104", "maxBid": "40.00", "group": "0"}
     ]},
    {"username": "other user", "password": "other pass", "mirror": false, "comments": false,
     "snipes": [
       {"item": "1101", "maxBid": "900.00", "group": "0"}
     ]}
  ]
})";

inline constexpr const char* kEventUser = "watch user";
inline constexpr const char* kEventPassword = "watch pass";

} // namespace tzm::test
