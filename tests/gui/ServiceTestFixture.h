#pragma once

// Shared by the service-access tests: the windows the credentials and settings steps touch, the
// sandbox's accounts for them (the demo account among them), and the helpers those tests use beside
// them (a private working directory and key folder, the error-box recorder, the sandbox's endpoints
// and service log, files).

#include <gtest/gtest.h>

#include <string>

#include "DemoAccount.h"
#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "TempEnvironment.h"
#include "TestFiles.h"
#include "platform/Endpoints.h"

namespace tzm::test
{

// The main window with the dialogs the service steps reach, built as main() builds them.
// The listing and the price pass are replaced by counters, so that a refresh request shows up
// without other areas' requests.
struct Windows : ProgramWindows {
    explicit Windows(const Endpoints& endpoints, bool withOffer = true)
        : ProgramWindows(endpoints, Options(withOffer))
    {
    }

    static ProgramWindowsOptions Options(bool withOffer)
    {
        ProgramWindowsOptions options;
        options.dialogs = kForm2 | kForm4;
        if (withOffer)
            options.dialogs |= kForm6;
        options.countListings = true;
        options.quietPricePass = true;
        options.declineOffer = true;
        options.closeFirst = false;
        return options;
    }

    bool ControlsEnabled() const
    {
        return form1->Button1->isEnabled() && form1->Button4->isEnabled() &&
               form1->Edit1->isEnabled() && form1->ComboBox2->isEnabled();
    }
};

// One start of the program: all seven windows, in the order main() makes them. The listing is
// counted and the price pass left out instead of run: they belong to the snipe list and prices.
// The subscription offer is declined whenever it comes up.
struct ProgramStart : ProgramWindows {
    explicit ProgramStart(const Endpoints& endpoints) : ProgramWindows(endpoints, Options()) {}

    static ProgramWindowsOptions Options()
    {
        ProgramWindowsOptions options;
        options.countListings = true;
        options.quietPricePass = true;
        options.declineOffer = true;
        return options;
    }
};

// Accounts for the settings and credentials tests; the sandbox is given ServiceTestDataJson().
struct TestAccount {
    const char* userName;
    const char* password;
};
inline constexpr TestAccount kBoth{"both user", "both pass"};           // comments, mirror, 10 / 3
inline constexpr TestAccount kPlain{"plain user", "plain pass"};        // neither, main offset 7
inline constexpr TestAccount kComments{"comment user", "comment pass"}; // comments only, 12
inline constexpr TestAccount kMirror{"mirror user", "mirror pass"};     // mirror only, 7 / 15
inline constexpr TestAccount kEvilHost{"evil user", "evil pass"};       // host "evil/host?x"
inline constexpr TestAccount kLongHost{"long user", "long pass"};       // a 200-byte host field
// Every byte the form encoding treats specially, and a Latin-1 letter, in both values.
inline constexpr TestAccount kSpecial{"Zoë o'Neil+1@100% x", "p@ss +%é&#="};

inline std::string ServiceTestDataJson()
{
    const std::string longHost(200, 'a');
    return R"({"items": [], "accounts": [
  {"username": "both user", "password": "both pass", "offsetMain": 10, "offsetMirror": 3,
   "comments": true, "mirror": true},
  {"username": "plain user", "password": "plain pass", "offsetMain": 7, "offsetMirror": 6},
  {"username": "comment user", "password": "comment pass", "offsetMain": 12, "offsetMirror": 8,
   "comments": true},
  {"username": "mirror user", "password": "mirror pass", "offsetMain": 7, "offsetMirror": 15,
   "mirror": true},
  {"username": "evil user", "password": "evil pass", "auctionHost": "evil/host?x", "mirror": true},
  {"username": "long user", "password": "long pass", "auctionHost": ")" +
           longHost + R"(", "mirror": true},
  {"username": "Zoë o'Neil+1@100% x", "password": "p@ss +%é&#=", "mirror": true}
]})";
}

} // namespace tzm::test
