/*
 * Tests the golden trace readers, the thinning of display text and both comparisons on short
 * traces held as strings. The text goes through csv() or dump(), which run the real readers, so
 * the comparison tests depend on correct parsing too. A test then edits a copy of the parsed
 * reference, or parses a second trace, and checks both the returned verdict and the wording of the
 * report. The constants kReference and kDump are shared, so changing a row or block in one shifts
 * the indexes, times and row numbers that the tests expect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "GoldenTrace.h"

namespace {

using namespace vantor::golden;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Parses CSV text held in memory; the fixed name only shows up in the message of a TraceError.
CsvTable csv(const std::string& text) {
    std::istringstream in(text);
    return readCsv(in, "test.csv");
}

std::vector<TextBlock> dump(const std::string& text) {
    std::istringstream in(text);
    return readTextDump(in, "test.txt");
}

// Has no rule for new_column, body or landed in columnRule, so these compare as exact text. The
// header must stay defined above kReference, which is built from it during initialisation.
const std::string kHeader = "t,vessel,body,alt_m,heading_deg,lng_deg,landed,dyn_pressure_pa,new_column\n";
// Station's heading and longitude sit just short of the wrap at 360 and -180 degrees, so a tiny
// change can cross it.
const std::string kReference = kHeader +
                               "0,Eagle,Moon,100,10,20,0,0,a\n"
                               "0,Station,Moon,120000,359.999999,-179.99999999,0,0,a\n"
                               "5,Eagle,Moon,90,10,20,0,0,a\n"
                               "5,Station,Moon,120000,359.999999,-179.99999999,0,0,a\n";

TEST(GoldenTelemetry, IdenticalTracesAgreeSilently) {
    std::ostringstream out;
    EXPECT_TRUE(compareTelemetry(csv(kReference), csv(kReference), out));
    EXPECT_THAT(out.str(), IsEmpty());
}

// One value changed in the second row of Eagle (t=5): each column's rule
// decides whether that is a difference.
TEST(GoldenTelemetry, EachColumnComparesByItsRule) {
    struct Case {
        const char* name;
        const char* column;
        const char* value;  // replaces the reference's value at t=5, Station
        bool agrees;
    };
    // The heading case goes from 359.999999 to 0.000001: the plain difference is 359.999998, the
    // shorter way round 0.000002, within 1e-5. For the longitude, 179.99999999 is 2e-8 degrees
    // away and passes at 1e-7, while 179.999999 is about 1e-6 away and fails. The reference
    // pressure is 0, so the relative part of the tolerance vanishes and only the absolute 1e-6
    // lets 5e-7 pass. An empty altitude is no number and so counts as a difference in text.
    const Case cases[] = {
        {"altitude within a millimetre", "alt_m", "120000.0009", true},
        {"altitude a centimetre off", "alt_m", "120000.01", false},
        {"heading across north", "heading_deg", "0.000001", true},
        {"heading a degree off", "heading_deg", "1", false},
        {"longitude across the date line", "lng_deg", "179.99999999", true},
        {"longitude near the date line but 1e-6 deg off", "lng_deg", "179.999999", false},
        {"landed is exact", "landed", "1", false},
        {"body is exact", "body", "Earth", false},
        {"a number gone missing", "alt_m", "", false},
        {"dynamic pressure within its floor", "dyn_pressure_pa", "5e-7", true},
        {"a column without a rule is exact", "new_column", "b", false},
    };
    const CsvTable reference = csv(kReference);
    for (const Case& c : cases) {
        CsvTable run = reference;
        // The column name must be in the header, since otherwise the index would point past the
        // end of the row.
        const auto column = std::find(run.header.begin(), run.header.end(), c.column) - run.header.begin();
        // Row 3 counts from 0: the Station sample at t=5, which the expected report text below
        // names.
        run.rows[3][static_cast<std::size_t>(column)] = c.value;
        std::ostringstream out;
        EXPECT_EQ(compareTelemetry(reference, run, out), c.agrees) << c.name << "\n" << out.str();
        if (!c.agrees) {
            EXPECT_THAT(out.str(), HasSubstr(std::string("t=5 s, Station, ") + c.column + ": ")) << c.name;
        }
    }
}

TEST(GoldenTelemetry, ListsTheDifferingRowsWithTimeColumnExpectedAndGot) {
    CsvTable run = csv(kReference);
    run.rows[2][3] = "91.5";  // t=5, Eagle, alt_m: 90 in the reference
    std::ostringstream out;
    EXPECT_FALSE(compareTelemetry(csv(kReference), run, out));
    EXPECT_THAT(out.str(),
                AllOf(HasSubstr("alt_m: 1 samples from t=5 s, largest difference 1.5 at t=5 s"),
                      HasSubstr("t=5 s, Eagle, alt_m: \"90\", \"91.5\" (1.5)"), Not(HasSubstr("do not line up"))));
}

TEST(GoldenTelemetry, SampleTimesThatDoNotLineUpFailOnTheirOwn) {
    struct Case {
        const char* name;
        std::string run;
        const char* says;
    };
    // The first case fails at a pair of rows with different times. In the other two every shared
    // row matches and only the lengths differ, which the report words differently. Row numbers in
    // the report count from 1, so two matching rows lead to "row 3".
    const Case cases[] = {
        {"a sample at another time",
         kHeader + "0,Eagle,Moon,100,10,20,0,0,a\n0,Station,Moon,120000,359.999999,-179.99999999,0,0,a\n"
                   "6,Eagle,Moon,90,10,20,0,0,a\n6,Station,Moon,120000,359.999999,-179.99999999,0,0,a\n",
         "first differing sample, row 3: reference t=5 Eagle, run t=6 Eagle"},
        {"the run stops early",
         kHeader + "0,Eagle,Moon,100,10,20,0,0,a\n0,Station,Moon,120000,359.999999,-179.99999999,0,0,a\n",
         "from row 3 (t=5 s) only the reference has samples"},
        {"the run goes on", kReference + "10,Eagle,Moon,80,10,20,0,0,a\n",
         "from row 5 (t=10 s) only the run has samples"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        EXPECT_FALSE(compareTelemetry(csv(kReference), csv(c.run), out)) << c.name;
        EXPECT_THAT(out.str(), AllOf(HasSubstr("sample times do not line up"), HasSubstr(c.says))) << c.name;
    }
    // The rows before the misalignment are still compared.
    std::ostringstream out;
    compareTelemetry(csv(kReference), csv(kHeader + "0,Eagle,Moon,101,10,20,0,0,a\n"), out);
    EXPECT_THAT(out.str(), HasSubstr("t=0 s, Eagle, alt_m: \"100\", \"101\""));
}

TEST(GoldenTelemetry, ReportsAColumnAddedOrRemoved) {
    // alt_m is the fourth column in the reference and the third here, so its values match only if
    // they are looked up by name. All shared values are equal, which leaves the column list as the
    // sole difference.
    const CsvTable run = csv("t,vessel,alt_m\n0,Eagle,100\n0,Station,120000\n5,Eagle,90\n5,Station,120000\n");
    std::ostringstream out;
    EXPECT_FALSE(compareTelemetry(csv(kReference), run, out));
    EXPECT_THAT(out.str(), AllOf(HasSubstr("telemetry columns differ"), Not(HasSubstr("values differ"))));
}

TEST(GoldenCsv, ReadsQuotedFieldsAndRefusesRaggedRows) {
    const CsvTable table = csv("t,vessel\n0,\"Eagle, \"\"the\"\" lander\"\n1,\"two\nlines\"\n2,plain");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0][1], "Eagle, \"the\" lander");
    EXPECT_EQ(table.rows[1][1], "two\nlines");
    EXPECT_EQ(table.rows[2][1], "plain");
    EXPECT_EQ(table.lineOfRow[2], 5u);

    EXPECT_THROW(csv("t,vessel\n0,Eagle,extra\n"), TraceError);
    EXPECT_THROW(csv("t,vessel\n0,\"Eagle\n"), TraceError);
    EXPECT_THROW(csv(""), TraceError);
}

// The FAIL line has only two leading spaces, which ends the block, so the indented line after it
// is skipped as well. The line of four spaces is an empty text line that belongs to its block.
const std::string kDump =
    "[t=0.00 s] left VeyraMFD\n"
    "    VeyraMFD\n"
    "    Alt  100.0 m\n"
    "[t=1.00 s] left VeyraMFD\n"
    "    VeyraMFD\n"
    "    Alt   99.0 m\n"
    "[t=1.00 s] right Pallox\n"
    "    Lat -1.5\n"
    "[t=2.00 s] left VeyraMFD\n"
    "    VeyraMFD\n"
    "    Alt   98.0 m\n"
    "[t=3.00 s] left VeyraMFD\n"
    "    Landed\n"
    "    \n"
    "  FAIL  Eagle landed\n"
    "    not part of a block\n"
    "[t=12.00 s] left VeyraMFD\n"
    "    Landed\n"
    "    \n";

TEST(GoldenText, ReadsTheDumpAndSkipsOtherLines) {
    const auto blocks = dump(kDump);
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[2].slot, "right");
    EXPECT_EQ(blocks[2].mode, "Pallox");
    EXPECT_EQ(blocks[3].time, "2.00");
    EXPECT_EQ(blocks[4].lines, (std::vector<std::string>{"Landed", ""}));
    EXPECT_EQ(blocks[5].timeS, 12.0);

    std::ostringstream written;
    writeTextDump(written, blocks);
    std::ostringstream out;
    EXPECT_TRUE(compareText(blocks, dump(written.str()), out)) << out.str();

    EXPECT_THROW(dump("[t=x s] left VeyraMFD\n"), TraceError);
}

TEST(GoldenText, ThinningKeepsPageChangesAndOneBlockPerInterval) {
    // A sign directly before a digit is taken into the figure, so "T-00:12" gives "T#:#". A point
    // belongs to the figure only when a digit follows, so the one ending "Pad 2." stays.
    EXPECT_EQ(pageShape({"Alt  -12.5k  Hed 3.0°", "T-00:12", "v2.1 Pad 2."}),
              (std::vector<std::string>{"Alt #k Hed #°", "T#:#", "v# Pad #."}));

    // Every 10 s: t=0 (first), 1 right (first of its display), 3 (page
    // change) and 12 (a new interval) stay; 1 and 2 on the left only count.
    std::vector<std::string> kept;
    for (const auto& b : thinText(dump(kDump), 10)) kept.push_back(b.time + " " + b.slot);
    EXPECT_EQ(kept, (std::vector<std::string>{"0.00 left", "1.00 right", "3.00 left", "12.00 left"}));
}

TEST(GoldenText, ListsDifferingLinesAndFailsOnMisalignedBlocks) {
    const auto reference = dump(kDump);
    auto run = reference;
    run[1].lines[1] = "Alt   99.1 m";
    // Removes an empty last line: the report must tell an empty line, shown in quotes, from an
    // absent one.
    run[4].lines.pop_back();
    std::ostringstream out;
    EXPECT_FALSE(compareText(reference, run, out));
    EXPECT_THAT(out.str(),
                AllOf(HasSubstr("t=1.00 s, left, line 2: \"Alt   99.0 m\", \"Alt   99.1 m\""),
                      HasSubstr("t=3.00 s, left, line 2: \"\", (no line)"), Not(HasSubstr("do not line up"))));

    run = reference;
    // Alignment compares the printed time, so timeS can keep its old value here.
    run[3].time = "2.50";
    std::ostringstream misaligned;
    EXPECT_FALSE(compareText(reference, run, misaligned));
    EXPECT_THAT(misaligned.str(), AllOf(HasSubstr("display text changes do not line up"),
                                        HasSubstr("first differing block, number 4: reference t=2.00 s left, run "
                                                  "t=2.50 s left")));
}

}  // namespace
