/*
 * Checks that VisibleText writes control bytes as "\x" and two lowercase hex digits while other
 * bytes pass through. The two LineBreaks modes differ in how they treat line breaks and tabs. A
 * table fixes sample texts, a sweep over all 256 byte values checks the rule in both modes, and
 * the last test covers the length limit.
 */
#include "text/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace tzm
{
namespace
{

using namespace std::string_literals;

struct EscapeCase {
    std::string text;
    std::string keep;   // LineBreaks::Keep
    std::string escape; // LineBreaks::Escape
};

TEST(VisibleTextTest, ControlBytesBecomeEscapesAndOtherBytesStay)
{
    // The s suffix keeps the zero byte, where a plain literal would end. Keep mode shortens "\r\n"
    // to "\n" but escapes a lone "\r", which could make a terminal overwrite the line. Bytes 0x7f
    // to 0x9f are escaped and text resumes at 0xa0. A backslash is not doubled.
    const EscapeCase cases[] = {
        {"", "", ""},
        {"Could not add item, API returned: ERROR: no",
         "Could not add item, API returned: ERROR: no",
         "Could not add item, API returned: ERROR: no"},
        // Markup and entities are not control bytes: plain-text surfaces show them as they are.
        {"<b>x</b> &amp; <img src=file:///etc/passwd>",
         "<b>x</b> &amp; <img src=file:///etc/passwd>",
         "<b>x</b> &amp; <img src=file:///etc/passwd>"},
        {"a\0b"s, "a\\x00b", "a\\x00b"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", "\\x1b[2J\\x1b[H"},
        {"over\rwrite", "over\\x0dwrite", "over\\x0dwrite"},
        {"line\nnext\tcol", "line\nnext\tcol", "line\\x0anext\\x09col"},
        {"dos\r\nline", "dos\nline", "dos\\x0d\\x0aline"},
        {"end\r", "end\\x0d", "end\\x0d"},
        {"\x7f\x80\x9b\x9f", "\\x7f\\x80\\x9b\\x9f", "\\x7f\\x80\\x9b\\x9f"},
        // Latin-1 letters and signs above the C1 range are text.
        {"Gr\xfc\xdf \xa3\xa0\xff", "Gr\xfc\xdf \xa3\xa0\xff", "Gr\xfc\xdf \xa3\xa0\xff"},
        {"back\\slash", "back\\slash", "back\\slash"},
    };
    for (const EscapeCase& c : cases) {
        // The message on failure shows the expected text, as the input would send raw control
        // bytes to the terminal.
        EXPECT_EQ(VisibleText(c.text, LineBreaks::Keep), c.keep) << c.keep;
        EXPECT_EQ(VisibleText(c.text, LineBreaks::Escape), c.escape) << c.escape;
    }
}

TEST(VisibleTextTest, NoShownByteIsAControlByteForAnyInput)
{
    std::string every;
    // The counter is an int because an 8-bit type could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    for (LineBreaks mode : {LineBreaks::Keep, LineBreaks::Escape}) {
        const std::string shown = VisibleText(every + every, mode);
        for (char c : shown) {
            // Plain char may be signed, which would make bytes from 0x80 up negative.
            const auto byte = static_cast<unsigned char>(c);
            const bool allowedBreak = mode == LineBreaks::Keep && (byte == '\n' || byte == '\t');
            // The stricter Escape rule is asked in both modes; only "\n" and "\t" are exempt, and
            // only in Keep mode.
            EXPECT_TRUE(allowedBreak || !IsEscapedByte(byte, LineBreaks::Escape))
                << "byte " << int(byte);
        }
    }
}

TEST(VisibleTextTest, ALongTextIsCutWithoutSplittingAnEscape)
{
    struct CutCase {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    // The limit includes the three dots. At 6, "ab" fits in the room of 3 but the four-byte escape
    // does not, so it is dropped whole; at 8 the room is 5 and "a" plus the escape fills it. At 2
    // the dots themselves are cut. The literals are split because "\x01cdef" would be read as one
    // hex escape.
    const CutCase cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abc..."},
        {"ab\x01"s
         "cdef",
         6, "ab..."}, // "\x01" would end past the room
        {"a\x01"s
         "bcdef",
         8, "a\\x01..."},
        {std::string(5000, '\0'), 1023, ""}, // filled below
        {"abc", 0, ""},
        {"abcdef", 2, ".."},
    };
    for (const CutCase& c : cases) {
        const std::string shown = VisibleText(c.text, LineBreaks::Escape, c.limit);
        EXPECT_LE(shown.size(), c.limit);
        if (c.text.size() == 5000) {
            // 255 escapes of four bytes fit before the cut mark.
            EXPECT_EQ(shown.size(), 255u * 4 + 3);
            // Seven characters are one full escape and the dots, so the last escape was not split.
            EXPECT_EQ(shown.substr(shown.size() - 7), "\\x00...");
            continue;
        }
        EXPECT_EQ(shown, c.shown) << c.text;
    }
    // Without a limit nothing is cut.
    EXPECT_EQ(VisibleText(std::string(5000, '\x07')).size(), 20000u);
}

} // namespace
} // namespace tzm
