#include "GoldenTrace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>

namespace vantor::golden {

namespace {

// At most this many differing values or lines are listed one by one; the
// summary per column still counts them all.
constexpr std::size_t kMaxListed = 40;

std::optional<double> parseNumber(const std::string& field) {
    if (field.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string numberText(double value) {
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::size_t columnIndex(const std::vector<std::string>& header, const std::string& name) {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? header.size() : static_cast<std::size_t>(it - header.begin());
}

// Distance between two values under a column's rule; NaN when they cannot be
// compared as numbers (one is empty or not a number).
double difference(const ColumnRule& rule, double expected, double got) {
    const double d = std::fabs(got - expected);
    if (rule.kind != ColumnRule::Kind::AngleDeg) return d;
    const double around = std::fmod(d, 360.0);
    return std::min(around, 360.0 - around);
}

struct ValueDiff {
    std::string time, vessel, column, expected, got;
    double diff = NAN;  // NaN: differs as text
};

struct ColumnSummary {
    std::size_t count = 0;
    std::string firstTime;
    double largest = 0;
    std::string largestTime;
};

}  // namespace

CsvTable readCsv(std::istream& in, const std::string& name) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CsvTable table;
    std::vector<std::string> record;
    std::string field;
    std::size_t line = 1, recordLine = 1;
    bool inQuotes = false, fieldStarted = false;
    auto endRecord = [&]() {
        record.push_back(field);
        field.clear();
        fieldStarted = false;
        if (table.header.empty()) {
            table.header = record;
        } else if (record.size() != table.header.size()) {
            throw TraceError(name + ":" + std::to_string(recordLine) + ": " + std::to_string(record.size()) +
                             " fields where the header has " + std::to_string(table.header.size()));
        } else {
            table.rows.push_back(record);
            table.lineOfRow.push_back(recordLine);
        }
        record.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == '"' && !fieldStarted) {
            inQuotes = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\n') {
            endRecord();
            recordLine = ++line;
        } else if (c != '\r') {
            field += c;
            fieldStarted = true;
        }
    }
    if (inQuotes) throw TraceError(name + ":" + std::to_string(recordLine) + ": a quoted field does not end");
    if (fieldStarted || !record.empty()) endRecord();
    if (table.header.empty()) throw TraceError(name + ": no header row");
    return table;
}

// The tolerances. The runs are deterministic: on one machine and build every
// figure comes out bit for bit the same, and the telemetry holds each as its
// shortest round-trip decimal, so on the machine that recorded a reference
// every difference is zero. The tolerances are there for what may move
// between machines with the same sources: glibc picks its sin, cos, exp, log
// and pow by CPU (with or without fused multiply-add) and those may differ in
// the last bit, which a flight's feedback loops carry along for a while. Each
// tolerance lies far below what a flight check or a pilot would notice and
// far above a last-bit difference of the column's figures. A flight that
// takes another turn (a burn one step later) is a real difference and shows.
ColumnRule columnRule(const std::string& column) {
    using Kind = ColumnRule::Kind;
    static const std::map<std::string, ColumnRule> rules = {
        // The clock counts integer nanoseconds, so sample times never differ
        // by rounding; a differing time is a misaligned sample.
        {"t", {Kind::Number, 0, 0}},
        // 1e-7 deg is 3 mm on the Moon and 11 mm on the Earth.
        {"lng_deg", {Kind::AngleDeg, 1e-7, 0}},
        {"lat_deg", {Kind::Number, 1e-7, 0}},
        // A millimetre of altitude; a metre per second would take a flight
        // check to notice.
        {"alt_m", {Kind::Number, 1e-3, 0}},
        {"speed_m_s", {Kind::Number, 1e-5, 0}},
        {"vertical_speed_m_s", {Kind::Number, 1e-5, 0}},
        {"ground_speed_m_s", {Kind::Number, 1e-5, 0}},
        // Attitude to 1e-5 deg, a thousandth of what the attitude holds aim at.
        {"pitch_deg", {Kind::Number, 1e-5, 0}},
        {"heading_deg", {Kind::AngleDeg, 1e-5, 0}},
        {"bank_deg", {Kind::AngleDeg, 1e-5, 0}},
        // A gram of a vessel of tonnes.
        {"mass_kg", {Kind::Number, 1e-3, 0}},
        {"propellant_kg", {Kind::Number, 1e-3, 0}},
        // Engine levels 0 ... 1: a millionth of full thrust.
        {"main_level", {Kind::Number, 1e-6, 0}},
        {"hover_level", {Kind::Number, 1e-6, 0}},
        // The camera shakes by millimetres; a nanometre resolves its steps.
        {"camera_x", {Kind::Number, 1e-9, 0}},
        {"camera_y", {Kind::Number, 1e-9, 0}},
        {"camera_z", {Kind::Number, 1e-9, 0}},
        // From nothing in a vacuum to tens of kPa in an atmosphere: relative,
        // with a floor for the near-vacuum of a high orbit.
        {"dyn_pressure_pa", {Kind::Number, 1e-6, 1e-9}},
    };
    const auto it = rules.find(column);
    return it == rules.end() ? ColumnRule{} : it->second;
}

std::vector<TextBlock> readTextDump(std::istream& in, const std::string& name) {
    std::vector<TextBlock> blocks;
    std::string line;
    std::size_t lineNumber = 0;
    bool inBlock = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.rfind("[t=", 0) == 0) {
            const std::size_t close = line.find(" s] ");
            const std::size_t slotEnd = close == std::string::npos ? close : line.find(' ', close + 4);
            TextBlock block;
            if (slotEnd != std::string::npos) {
                block.time = line.substr(3, close - 3);
                block.slot = line.substr(close + 4, slotEnd - close - 4);
                block.mode = line.substr(slotEnd + 1);
            }
            const auto timeS = parseNumber(block.time);
            if (!timeS || block.slot.empty())
                throw TraceError(name + ":" + std::to_string(lineNumber) + ": not a text block's first line: " + line);
            block.timeS = *timeS;
            blocks.push_back(std::move(block));
            inBlock = true;
        } else if (inBlock && line.rfind("    ", 0) == 0) {
            blocks.back().lines.push_back(line.substr(4));
        } else {
            inBlock = false;
        }
    }
    return blocks;
}

void writeTextDump(std::ostream& out, const std::vector<TextBlock>& blocks) {
    for (const auto& b : blocks) {
        out << "[t=" << b.time << " s] " << b.slot << " " << b.mode << "\n";
        for (const auto& line : b.lines) out << "    " << line << "\n";
    }
}

std::vector<std::string> pageShape(const std::vector<std::string>& lines) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string> shape;
    for (const auto& line : lines) {
        std::string s;
        for (std::size_t i = 0; i < line.size();) {
            const bool signed_ = (line[i] == '-' || line[i] == '+') && i + 1 < line.size() && isDigit(line[i + 1]);
            if (isDigit(line[i]) || signed_) {
                i += signed_ ? 1 : 0;
                while (i < line.size() &&
                       (isDigit(line[i]) || (line[i] == '.' && i + 1 < line.size() && isDigit(line[i + 1]))))
                    ++i;
                s += '#';
            } else if (line[i] == ' ') {
                if (s.empty() || s.back() != ' ') s += ' ';
                ++i;
            } else {
                s += line[i++];
            }
        }
        shape.push_back(s);
    }
    return shape;
}

std::vector<TextBlock> thinText(const std::vector<TextBlock>& blocks, double everyS) {
    struct Last {
        std::string mode;
        std::vector<std::string> shape;
        double keptInterval = 0;
    };
    std::map<std::string, Last> lastOfSlot;
    std::vector<TextBlock> kept;
    for (const auto& b : blocks) {
        const double interval = std::floor(b.timeS / everyS);
        auto shape = pageShape(b.lines);
        const auto it = lastOfSlot.find(b.slot);
        const bool keep = it == lastOfSlot.end() || it->second.mode != b.mode || it->second.shape != shape ||
                          interval != it->second.keptInterval;
        Last& last = lastOfSlot[b.slot];
        last.mode = b.mode;
        last.shape = std::move(shape);
        if (!keep) continue;
        last.keptInterval = interval;
        kept.push_back(b);
    }
    return kept;
}

bool compareTelemetry(const CsvTable& expected, const CsvTable& got, std::ostream& out) {
    bool agree = true;
    // Columns: those both traces have are compared by name.
    std::vector<std::string> common;
    for (const auto& c : expected.header)
        if (columnIndex(got.header, c) < got.header.size()) common.push_back(c);
    if (expected.header != got.header) {
        agree = false;
        out << "telemetry columns differ:\n  reference:";
        for (const auto& c : expected.header) out << " " << c;
        out << "\n  run:      ";
        for (const auto& c : got.header) out << " " << c;
        out << "\n";
    }
    const std::size_t tE = columnIndex(expected.header, "t"), tG = columnIndex(got.header, "t");
    const std::size_t vE = columnIndex(expected.header, "vessel"), vG = columnIndex(got.header, "vessel");
    if (tE == expected.header.size() || tG == got.header.size() || vE == expected.header.size() ||
        vG == got.header.size()) {
        out << "telemetry without a t or vessel column: samples cannot be aligned\n";
        return false;
    }

    // Alignment: the same (time, vessel) in each row; values are compared on
    // the rows before the first that does not line up.
    const std::size_t n = std::min(expected.rows.size(), got.rows.size());
    std::size_t aligned = 0;
    while (aligned < n && expected.rows[aligned][tE] == got.rows[aligned][tG] &&
           expected.rows[aligned][vE] == got.rows[aligned][vG])
        ++aligned;
    if (aligned < n || expected.rows.size() != got.rows.size()) {
        agree = false;
        auto lastTime = [](const CsvTable& table, std::size_t t) {
            return table.rows.empty() ? std::string("-") : table.rows.back()[t];
        };
        out << "telemetry sample times do not line up: the reference has " << expected.rows.size()
            << " rows to t=" << lastTime(expected, tE) << " s, the run " << got.rows.size()
            << " rows to t=" << lastTime(got, tG) << " s\n";
        if (aligned < n) {
            out << "  first differing sample, row " << aligned + 1 << ": reference t=" << expected.rows[aligned][tE]
                << " " << expected.rows[aligned][vE] << ", run t=" << got.rows[aligned][tG] << " "
                << got.rows[aligned][vG] << "\n";
        } else {
            const bool runShort = got.rows.size() < expected.rows.size();
            const auto& extra = runShort ? expected.rows[aligned] : got.rows[aligned];
            out << "  from row " << aligned + 1 << " (t=" << extra[runShort ? tE : tG] << " s) only the "
                << (runShort ? "reference" : "run") << " has samples\n";
        }
        out << "  values are compared on the " << aligned << " rows that line up\n";
    }

    std::vector<ValueDiff> diffs;
    std::map<std::string, ColumnSummary> summary;
    for (std::size_t r = 0; r < aligned; ++r) {
        const auto& rowE = expected.rows[r];
        const auto& rowG = got.rows[r];
        for (const auto& column : common) {
            const std::string& e = rowE[columnIndex(expected.header, column)];
            const std::string& g = rowG[columnIndex(got.header, column)];
            if (e == g) continue;
            const ColumnRule rule = columnRule(column);
            double d = NAN;
            if (rule.kind != ColumnRule::Kind::Text) {
                const auto ne = parseNumber(e), ng = parseNumber(g);
                if (ne && ng) {
                    d = difference(rule, *ne, *ng);
                    if (d <= rule.abs + rule.rel * std::fabs(*ne)) continue;
                }
            }
            diffs.push_back({rowE[tE], rowE[vE], column, e, g, d});
            auto& s = summary[column];
            if (s.count++ == 0) s.firstTime = rowE[tE];
            if (!std::isnan(d) && d > s.largest) {
                s.largest = d;
                s.largestTime = rowE[tE];
            }
        }
    }
    if (diffs.empty()) return agree;

    out << "telemetry values differ beyond their tolerances in " << diffs.size() << " places:\n";
    for (const auto& column : common) {
        const auto it = summary.find(column);
        if (it == summary.end()) continue;
        const ColumnSummary& s = it->second;
        const ColumnRule rule = columnRule(column);
        out << "  " << column << ": " << s.count << " samples from t=" << s.firstTime << " s";
        if (s.largestTime.empty())
            out << " (compared as text)";
        else
            out << ", largest difference " << numberText(s.largest) << " at t=" << s.largestTime << " s (tolerance "
                << numberText(rule.abs) << (rule.rel > 0 ? " + " + numberText(rule.rel) + "·|value|" : "") << ")";
        out << "\n";
    }
    out << "  t, vessel, column: expected, got (difference)\n";
    for (std::size_t i = 0; i < diffs.size() && i < kMaxListed; ++i) {
        const auto& d = diffs[i];
        out << "  t=" << d.time << " s, " << d.vessel << ", " << d.column << ": " << quoted(d.expected) << ", "
            << quoted(d.got);
        if (!std::isnan(d.diff)) out << " (" << numberText(d.diff) << ")";
        out << "\n";
    }
    if (diffs.size() > kMaxListed) out << "  ... and " << diffs.size() - kMaxListed << " more\n";
    return false;
}

bool compareText(const std::vector<TextBlock>& expected, const std::vector<TextBlock>& got, std::ostream& out) {
    bool agree = true;
    const std::size_t n = std::min(expected.size(), got.size());
    std::size_t aligned = 0;
    while (aligned < n && expected[aligned].time == got[aligned].time && expected[aligned].slot == got[aligned].slot)
        ++aligned;
    if (aligned < n || expected.size() != got.size()) {
        agree = false;
        out << "display text changes do not line up: the reference has " << expected.size() << " blocks, the run "
            << got.size() << "\n";
        if (aligned < n)
            out << "  first differing block, number " << aligned + 1 << ": reference t=" << expected[aligned].time
                << " s " << expected[aligned].slot << ", run t=" << got[aligned].time << " s " << got[aligned].slot
                << "\n";
        else
            out << "  from block " << aligned + 1 << " only the "
                << (got.size() < expected.size() ? "reference" : "run") << " has blocks\n";
        out << "  the text is compared on the " << aligned << " blocks that line up\n";
    }

    // The text is what the pilot reads, made of figures already rounded for
    // the display: it must match exactly.
    std::vector<std::string> diffs;
    for (std::size_t b = 0; b < aligned; ++b) {
        const TextBlock& e = expected[b];
        const TextBlock& g = got[b];
        const std::string where = "t=" + e.time + " s, " + e.slot;
        if (e.mode != g.mode) diffs.push_back(where + ", mode: " + quoted(e.mode) + ", " + quoted(g.mode));
        for (std::size_t i = 0; i < std::max(e.lines.size(), g.lines.size()); ++i) {
            const std::string missing = "(no line)";
            const std::string le = i < e.lines.size() ? quoted(e.lines[i]) : missing;
            const std::string lg = i < g.lines.size() ? quoted(g.lines[i]) : missing;
            if (le != lg) diffs.push_back(where + ", line " + std::to_string(i + 1) + ": " + le + ", " + lg);
        }
    }
    if (diffs.empty()) return agree;
    out << "display text differs in " << diffs.size() << " lines (t, display, line: expected, got):\n";
    for (std::size_t i = 0; i < diffs.size() && i < kMaxListed; ++i) out << "  " << diffs[i] << "\n";
    if (diffs.size() > kMaxListed) out << "  ... and " << diffs.size() - kMaxListed << " more\n";
    return false;
}

}  // namespace vantor::golden
