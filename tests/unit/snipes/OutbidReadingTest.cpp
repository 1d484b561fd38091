/*
 * Checks ReadAmount, which turns amount text into a double, and IsOutbid, which takes a high bid
 * and a maximum bid as text and says whether the first beats the second. The tables run through
 * gtest's value parameters, so one row is one test case. Inputs too large for a literal are built
 * at run time in a plain test.
 */
#include "snipes/OutbidReading.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

struct AmountCase {
    std::string text;
    double value;
};

class ReadAmountTable : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P(ReadAmountTable, Reads)
{
    // The text is streamed because gtest prints a struct without a printer as raw bytes, which
    // would not show which row failed.
    EXPECT_DOUBLE_EQ(ReadAmount(GetParam().text), GetParam().value) << GetParam().text;
}

// A lone separator groups when exactly three digits follow, so "1,234" is 1234, while "1,23" and
// "1,2345" are fractions. When both marks occur the last one is the decimal mark. Text that does
// not start with a number yields 0, and trailing text is ignored, so "1e+" stops after the 1.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ReadAmountTable,
    ::testing::Values(
        AmountCase{"10", 10}, AmountCase{"12.50", 12.5}, AmountCase{"10.00", 10},
        AmountCase{"1,250.00", 1250}, AmountCase{"1.234,56", 1234.56},
        AmountCase{"1,234,567.89", 1234567.89}, AmountCase{"1.234.567,89", 1234567.89},
        AmountCase{"1,5", 1.5}, AmountCase{"1,23", 1.23}, AmountCase{"1,2345", 1.2345},
        AmountCase{"1,234", 1234}, AmountCase{"1.234", 1234}, AmountCase{"1.234.567", 1234567},
        AmountCase{"1,234,5", 12345}, // repeated alone, a separator groups
        AmountCase{"1.234.567", 1234567},
        AmountCase{"1,234,5", 12345}, // repeated alone, a separator groups
        AmountCase{"0.500", 0.5},     // after a lone "0" a separator is the decimal mark
        AmountCase{"0,500", 0.5}, AmountCase{"-0.500", -0.5}, AmountCase{"0.500.000", 500000},
        AmountCase{"10.500", 10500}, AmountCase{"00.500", 500}, // only a single "0" is a mark
        AmountCase{".5", 0.5}, AmountCase{",75", 0.75}, AmountCase{"12.", 12},
        AmountCase{"12,", 12}, AmountCase{"12.50 USD", 12.5}, AmountCase{"  \t-3.5", -3.5},
        AmountCase{"+7", 7}, AmountCase{"-1,250.00", -1250}, AmountCase{"1e3", 1000},
        AmountCase{"2.5E-1", 0.25}, AmountCase{"1e", 1}, AmountCase{"1e+", 1},
        AmountCase{"1EUR", 1}, AmountCase{"", 0}, AmountCase{"abc", 0}, AmountCase{"$12.50", 0},
        AmountCase{"-", 0}, AmountCase{".", 0}, AmountCase{"inf", 0}, AmountCase{"nan", 0},
        AmountCase{"0x10", 0}, AmountCase{"\xA3 12", 0}, AmountCase{"12\xA0", 12},
        AmountCase{"\xB9\xB2", 0}, AmountCase{"1e-400", 0}, AmountCase{"0.001e-400", 0}));

TEST(ReadAmount, HugeValuesSaturateInsteadOfFailing)
{
    EXPECT_TRUE(std::isinf(ReadAmount("5e999")));
    EXPECT_TRUE(std::isinf(ReadAmount("-5e999")));
    // std::isinf accepts either sign, so the sign needs this check of its own.
    EXPECT_LT(ReadAmount("-5e999"), 0);
    EXPECT_TRUE(std::isinf(ReadAmount(std::string(1 << 20, '9'))));
    // The value is 10 to the power 490, still far above the largest double, so the negative
    // exponent does not rescue it.
    EXPECT_TRUE(std::isinf(ReadAmount("1" + std::string(500, '0') + "e-10")));
    EXPECT_DOUBLE_EQ(ReadAmount("0." + std::string(1 << 20, '0') + "1"), 0);
    // The exponent itself is larger than a 64-bit integer can hold, and the result must still be
    // infinity.
    EXPECT_DOUBLE_EQ(ReadAmount("5e99999999999999999999"), HUGE_VAL);
}

struct OutbidCase {
    std::string highBid;
    std::string maxBid;
    bool outbid;
};

class IsOutbidTable : public ::testing::TestWithParam<OutbidCase>
{
};

TEST_P(IsOutbidTable, Compares)
{
    EXPECT_EQ(IsOutbid(GetParam().highBid, GetParam().maxBid), GetParam().outbid)
        << GetParam().highBid << " vs " << GetParam().maxBid;
}

// The comparison is strict, so equal amounts are not outbid. An empty maximum gives false even
// against "5", whereas an unreadable one such as "abc" counts as 0 and gives true.
INSTANTIATE_TEST_SUITE_P(
    Rows, IsOutbidTable,
    ::testing::Values(OutbidCase{"1,250.00", "100.00", true},
                      OutbidCase{"100.00", "1,250.00", false},
                      OutbidCase{"1.234,56", "1234.55", true},
                      OutbidCase{"1.234,56", "1234.56", false}, OutbidCase{"12.50", "10.00", true},
                      OutbidCase{"10.00", "12.50", false}, OutbidCase{"10", "10", false},
                      OutbidCase{"10.01", "10", true}, OutbidCase{"", "5", false},
                      OutbidCase{"5", "", false}, OutbidCase{"", "", false},
                      OutbidCase{"5", "abc", true}, OutbidCase{"abc", "5", false},
                      OutbidCase{"abc", "xyz", false}, OutbidCase{"1,5", "1.4", true},
                      OutbidCase{"\xFF\xFE", "\x80", false}, OutbidCase{"0", "-1", true},
                      OutbidCase{"0.500", "1.00", false}, OutbidCase{"1.00", "0.500", true}));

} // namespace
} // namespace tzm
