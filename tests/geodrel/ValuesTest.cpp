// Number formatting of the page and the parsing of typed values and dates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GeodrelMFD.h"

namespace {

struct FormatCase {
    double value;
    bool angle;
    const char* text;
};

TEST(FormatValue, Table) {
    const FormatCase cases[] = {
        {1234.6, false, "1.235k"},
        {999.9, false, "999.90"},
        {123456789, false, "123.45M"},
        {-12.3456, false, "-12.34"},
        {0, false, "0.000"},
        {0.05, false, "0.050"},
        {0.005, false, "5.000m"},
        {2.5e-6, false, "2.500\xB5"},
        {5.5e10, false, "55.000G"},
        {7.5e12, false, "50.134AU"},
        {1.2346e17, false, "1.235e+17"},
        {-1.2346e17, false, "-1.235e+17"},
        {-1.2346e107, false, "-1.23e+107"},  // ten characters, exponent whole
        {359.995, true, "360.00\xB0"},
        {45.5, true, "45.50\xB0"},
        {-0.25, true, "-0.25\xB0"},
        {12345.678, true, "12345.\xB0"},
        {NAN, false, "n/a"},
        {INFINITY, true, "n/a"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(FormatValue(c.value, c.angle), c.text) << c.value;
}

struct ParseCase {
    const char* text;
    double value;
};

TEST(ParseValue, UnitLettersAndPlainNumbers) {
    const ParseCase cases[] = {
        {"2k", 2000},   {"90", 90},   {"1.5h", 5400},
        {"2d", 172800}, {"3K", 3000}, {"2M", 2e6},
        {"2m", 0.002},  {"1g", 1e9},  {"1a", 149597870691.0},
        {"2b", 200000}, {"4u", 4e-6}, {"-45.5", -45.5},
        {"", 0},        {"abc", 0},   {"12x", 12},
        {"1e3", 1000},  {"3.9", 3.9},
    };
    for (const ParseCase& c : cases) EXPECT_DOUBLE_EQ(ParseValue(c.text), c.value) << c.text;
    // Dates in a numeric box give their modified Julian day.
    EXPECT_DOUBLE_EQ(ParseValue("01.01.2000"), 51544);
    EXPECT_DOUBLE_EQ(ParseValue("1-jan-2000"), 51544);
}

// A text that is a number, with or without a unit letter, is read as that
// number even when its length and its minus signs would fit a date.
TEST(ParseValue, NumbersAreNeverTakenForDates) {
    const ParseCase cases[] = {
        {"-2.5e-01", -0.25},     {"-2.5e-1k", -250}, {"-1.0e-05", -1e-5},     {"-12.5e-11", -12.5e-11},
        {"-1.25e-03", -1.25e-3}, {"+2.5e-01", 0.25}, {"-2.50e-1h", -900},     {"-3.75e-02M", -37500},
        {" -2.5e-01 ", -0.25},   {"-0.00e-00", 0},   {"-12345e-03", -12.345},
    };
    for (const ParseCase& c : cases) EXPECT_DOUBLE_EQ(ParseValue(c.text), c.value) << c.text;
    // Dates still read as dates, and a text that is no number as before.
    EXPECT_DOUBLE_EQ(ParseValue("01-Jan-2000"), 51544);
    EXPECT_DOUBLE_EQ(ParseValue("1.1.2000"), 51544);
    EXPECT_DOUBLE_EQ(ParseValue("01-01-2000"), 51544);
    EXPECT_DOUBLE_EQ(ParseValue("12 apples"), 12);
}

// Numbers longer than any fixed buffer are read whole, never cut to a
// different value: many zeros before or after the point, many digits.
TEST(ParseValue, LongNumbersReadWhole) {
    const std::string zeros(80, '0');
    const std::string digits70 = std::string("1234567890").append(60, '5');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"0." + zeros + "1", 1e-81},
        {"0." + zeros + "1k", 1e-78},
        {zeros + "45.5", 45.5},
        {"-" + zeros + "12.5e-1", -1.25},
        {"1" + zeros, 1e80},
        {"1" + zeros + "u", 1e74},
        {digits70, 1.2345678905555556e69},
        {"1" + zeros + " apples", 1e80},  // the leading number of a text
        {" " + zeros + "7 ", 7},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseValue(c.text.c_str()), c.value) << c.text;

    // Typed into the latitude box, a long number is the number it reads.
    SyncState s;
    ASSERT_TRUE(ApplyInput(s, 3, (zeros + "45").c_str()));
    EXPECT_DOUBLE_EQ(s.targetLat, 45 * RAD);
    EXPECT_FALSE(ApplyInput(s, 3, ("9" + zeros).c_str()));  // beyond the pole: refused
}

TEST(ParseDate, Table) {
    const ParseCase cases[] = {
        {"01.01.2000", 51544},  // the reference date
        {"1.1.2000", 51544},    {"01-Jan-2000", 51544},
        {"1-JAN-2000", 51544},  {"29.02.2000", 51603},  // 2000 is a leap year (divisible by 400)
        {"01.03.2000", 51604},  {"01.03.2004", 53065},
        {"31.12.2001", 52274},  {"01.03.1999", 51238},  // common year: no 29th of February
        {"17.11.1858", 0},                              // day 0 of the count
        {"01.03.2100", 88128},                          // 2100 is not a leap year
        {"01.01.2101", 88434},  {"01.13.2000", 51544},  // month 13 reads as January
        {"01-xyz-2000", 51544},                         // an unknown month name too
        {"1.1.20", 0},                                  // too short
        {"01.01.2000000", 0},                           // too long
        {"01/01/2000", 0},                              // no separator known
        {"01.01.ab", 0},
    };
    for (const ParseCase& c : cases) EXPECT_DOUBLE_EQ(ParseDate(c.text), c.value) << c.text;
}

TEST(ParseDate, AgreesWithTheYearFormulaWhereItHolds) {
    // ceil((year - 1860) x 365.25) + 408 + day of year, with a 29-day February
    // in leap years, for every first and last day of a month 1901 ... 2099.
    const int common[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year = 1901; year <= 2099; year += 7) {
        bool leap = year % 4 == 0;
        int before = 0;
        for (int month = 1; month <= 12; ++month) {
            int length = common[month - 1] + (month == 2 && leap);
            for (int day : {1, length}) {
                char text[16];
                std::snprintf(text, sizeof text, "%02d.%02d.%d", day, month, year);
                double expected = std::ceil((year - 1860) * 365.25) + 408 + before + day;
                EXPECT_DOUBLE_EQ(ParseDate(text), expected) << text;
            }
            before += length;
        }
    }
}

}  // namespace
