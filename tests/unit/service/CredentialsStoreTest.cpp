// The remembered login's files under two programs at once: real files, real threads (each with
// its own descriptors, so the locks between them are those between two processes).

#include "service/CredentialsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "TempEnvironment.h"
#include "service/FormEncoding.h"

namespace
{

// One program keeps saving and forgetting its login in one folder while another saves a new
// folder's login each time and opens it at once: a forget must never remove the key file
// between the other's sealing and its listing, so every saved login opens.
TEST(CredentialsStoreTest, ForgetNeverRemovesTheKeyOfALoginBeingSaved)
{
    const tzm::test::TempEnvironment env; // no keyring: the key file protects
    const tzm::Credentials login{tzm::FormEncode("user"), tzm::FormEncode("secret pass")};
    const std::string forgetter = env.WorkDir() + "/a.ini";
    constexpr int kRounds = 150;

    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done.load()) {
            tzm::SaveCredentialsFile(login, forgetter);
            tzm::RemoveCredentialsFile(forgetter);
        }
    });
    int unopened = 0;
    std::string firstProblem;
    for (int round = 0; round < kRounds; ++round) {
        const std::string path = env.WorkDir() + "/b" + std::to_string(round) + ".ini";
        ASSERT_EQ(tzm::SaveCredentialsFile(login, path).outcome, tzm::CredentialsSave::Written);
        const tzm::CredentialsLoad load = tzm::LoadCredentialsFile(path);
        if (!load.loaded || load.loaded->encodedPassword != login.encodedPassword) {
            ++unopened;
            if (firstProblem.empty())
                firstProblem = load.statusText;
        }
        tzm::RemoveCredentialsFile(path);
    }
    done = true;
    other.join();
    EXPECT_EQ(unopened, 0) << "of " << kRounds << " saved logins; first: " << firstProblem;
}

} // namespace
