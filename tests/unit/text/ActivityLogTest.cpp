/*
 * Tests the masking of passwords in text and a bounded activity log that stores masked entries.
 * Each stored entry gets the next sequence number, and numbering goes on after old entries are
 * dropped, so a reader can ask for what follows the last number it saw. The last test sets the
 * clock, the skew and the secrets before adding, then reads back one entry with both times and no
 * password.
 */
#include "text/ActivityLog.h"
#include "text/SecretMask.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tzm
{
namespace
{

TEST(SecretMaskTest, PasswordValuesAndListedSecretsAreMasked)
{
    struct Case {
        std::string text;
        std::vector<std::string> secrets;
        std::string masked;
    };
    // Rows without secrets show that the value after "password=" is masked without being known, in
    // any case of the key. A space right after "=" counts as an empty value and is left alone.
    // Listed secrets are replaced wherever they stand, each match on its own: "aaaaaaaa" holds
    // "aaaa" twice and becomes six asterisks.
    const Case cases[] = {
        {"no secret here", {}, "no secret here"},
        {"username=u&password=s3cret%20pass&getsettings=1",
         {},
         "username=u&password=***&getsettings=1"},
        {"https://h/tvm1.php?username=u&PASSWORD=x&notags=1",
         {},
         "https://h/tvm1.php?username=u&PASSWORD=***&notags=1"},
        {"ends with password=abc", {}, "ends with password=***"},
        {"password= then text", {}, "password= then text"},
        // An unknown value may hold spaces: it is masked up to the next "&" or line break.
        {"password=a password=b", {}, "password=***"},
        {"password=a b&c=1\npassword=d", {}, "password=***&c=1\npassword=***"},
        {"ERROR: s3cret pass is wrong", {"s3cret pass", "s3cret%20pass"}, "ERROR: *** is wrong"},
        {"echo s3cret%20pass and s3cret pass",
         {"s3cret pass", "s3cret%20pass"},
         "echo *** and ***"},
        // The longer secret goes first, so no tail of it is left.
        {"key abcdefgh", {"abcd", "abcdefgh"}, "key ***"},
        // Too short to look for: it would mask ordinary words.
        {"the cat sat", {"cat"}, "the cat sat"},
        {"aaaaaaaa", {"aaaa"}, "******"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskSecrets(c.text, c.secrets), c.masked) << c.text;
}

TEST(ActivityLogTest, KeepsTheNewestEntriesUpToItsBound)
{
    ActivityLog log;
    EXPECT_EQ(log.Capacity(), 5000u);
    // 100 more than the capacity, so entries 1 to 100 are pushed out and the oldest one left is
    // 101.
    for (int i = 1; i <= 5100; ++i)
        log.Add(ActivityKind::Status, "Status (service)", "text " + std::to_string(i));
    EXPECT_EQ(log.Size(), 5000u);
    EXPECT_EQ(log.LastSequence(), 5100u);
    const auto all = log.Entries();
    ASSERT_EQ(all.size(), 5000u);
    EXPECT_EQ(all.front().sequence, 101u);
    EXPECT_EQ(all.front().text, "text 101");
    EXPECT_EQ(all.back().text, "text 5100");

    // A reader that is behind gets what is still held; one that is current gets nothing.
    EXPECT_EQ(log.EntriesAfter(3).size(), 5000u);
    // The given number is exclusive: after 5098 come 5099 and 5100.
    const auto tail = log.EntriesAfter(5098);
    // ASSERT stops the test here on a wrong size, before tail[0] is read.
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].sequence, 5099u);
    EXPECT_TRUE(log.EntriesAfter(5100).empty());
    EXPECT_TRUE(log.EntriesAfter(9999).empty());
}

TEST(ActivityLogTest, ManyThreadsAddWithoutLosingOrder)
{
    ActivityLog log(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The counter t is captured by value because the loop changes it while threads are already
        // running. The log is shared by reference and has to outlive them.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 2000; ++i)
                log.Add(ActivityKind::Message, "thread",
                        std::to_string(t) + ":" + std::to_string(i));
        });
    }
    // Joining comes before the checks so that all 8000 adds are done, and because destroying a
    // thread that is still joinable ends the process.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.LastSequence(), 8000u);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1000u);
    // Steps of exactly one rule out gaps, duplicates and swapped entries in the 1000 that are
    // kept, whichever thread added them.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].sequence, entries[i - 1].sequence + 1);
}

TEST(ActivityLogTest, EntriesCarryBothClocksAndNoPassword)
{
    ActivityLog log;
    // The clock gives milliseconds and is fixed, so both times below can be compared exactly.
    log.SetLocalClock([] { return std::int64_t{1765000000123}; });
    log.SetClockSkew(-42); // the service clock runs 42 s ahead
    log.SetSecrets({"s3cret pass", "s3cret%20pass"});
    log.Add(ActivityKind::Status, "Status (service)", "");
    log.Add(ActivityKind::Message, "Error box",
            "Could not add item, API returned: you sent username=u&password=s3cret%20pass&x=1 "
            "that is s3cret pass");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u); // an empty text is no entry
    EXPECT_EQ(entries[0].localMs, 1765000000123);
    // The skew is subtracted from whole local seconds: 1765000000 - (-42) = 1765000042. The 123 ms
    // are dropped.
    EXPECT_EQ(entries[0].serviceSeconds, 1765000042);
    EXPECT_EQ(entries[0].kind, ActivityKind::Message);
    EXPECT_EQ(entries[0].source, "Error box");
    // The first password is found after its key, the second stands alone and is found through the
    // list of secrets.
    EXPECT_EQ(entries[0].text,
              "Could not add item, API returned: you sent username=u&password=***&x=1 that is ***");
}

} // namespace
} // namespace tzm
