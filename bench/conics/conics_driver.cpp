// Checks and timings of the VeyraMFD two-body toolkit outside the unit tests.
//
//   conics_driver check-lambert N SEED      N seeded Lambert problems, each
//                                           answer flown by the reference
//   conics_driver check-propagate N SEED    N seeded flights against the reference
//   conics_driver lambert IN OUT MU REPEAT  solve the problems of IN (rows of
//                                           r1, r2, t), write rows v1, v2, ok
//   conics_driver propagate IN OUT MU REPEAT  fly the rows r0, v0, t of IN,
//                                           write rows r, v, ok
//   conics_driver reference IN OUT MU       fly the rows of IN with the reference
//
// Files are raw little-endian doubles, 7 a row. The solving modes time the
// whole pass REPEAT times in one compiled loop and print ns per call, in
// processor time of this process (what other load on the machine disturbs least).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "KeplerReference.h"
#include "SeededCases.h"
#include "orbital/Conics.h"

namespace {

// Doubles in a row, 56 bytes: two vectors at columns 0 and 3, then one scalar at column 6, the
// flight time on input and the success flag on output. Input and output share this width, so one
// buffer size serves both.
constexpr int ROW = 7;

// Sizes the buffer from the file length, so the whole file is read in one call. A length that is
// not a multiple of 56 bytes is refused: 112 bytes give two rows, 120 give false. An empty file
// passes as zero rows.
bool ReadRows(const char* path, std::vector<double>& rows) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (bytes < 0 || bytes % long(sizeof(double) * ROW) != 0) {
        std::fclose(file);
        return false;
    }
    rows.resize(size_t(bytes) / sizeof(double));
    // fread returns the doubles it got, so a read that stops early makes the result false though
    // rows already has its full size.
    const bool ok = std::fread(rows.data(), sizeof(double), rows.size(), file) == rows.size();
    std::fclose(file);
    return ok;
}

bool WriteRows(const char* path, const std::vector<double>& rows) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool ok = std::fwrite(rows.data(), sizeof(double), rows.size(), file) == rows.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes buffered data, so a full disk may show up only here.
    return std::fclose(file) == 0 && ok;
}

// Reads three consecutive doubles without a bounds check: row 2, column 3 starts at index 17. The
// column must be 4 or less for the vector to stay within its row.
VECTOR3 At(const std::vector<double>& rows, size_t row, int column) {
    const double* p = &rows[row * ROW + column];
    return {p[0], p[1], p[2]};
}

void Put(std::vector<double>& rows, size_t row, int column, const VECTOR3& v) {
    double* p = &rows[row * ROW + column];
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

double Seconds(std::clock_t since) { return double(std::clock() - since) / CLOCKS_PER_SEC; }

// Works in two passes: the first only solves and is timed, the second flies each stored v1 from r1
// for time t with the reference and measures the distance to r2. Keeping the velocities in v1s
// leaves the reference's cost out of the time per solve.
int CheckLambert(int count, unsigned long seed) {
    const std::vector<seeded::LambertProblem> problems = seeded::LambertProblems(count, seed);
    std::vector<VECTOR3> v1s(problems.size());
    std::vector<char> solved(problems.size());
    const std::clock_t start = std::clock();
    for (size_t i = 0; i < problems.size(); ++i) {
        VECTOR3 v2;
        solved[i] = LambertVelocities(problems[i].r1, problems[i].r2, problems[i].t, seeded::MOON_MU, v1s[i], v2);
    }
    const double solveSeconds = Seconds(start);
    int failed = 0, over1mm = 0;
    double worstMiss = 0;
    size_t worstCase = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        if (!solved[i]) {
            // Every failure is counted, but only the first ten are printed.
            if (++failed <= 10) std::printf("failed: case %zu, t %.6g s\n", i, problems[i].t);
            continue;
        }
        VECTOR3 rEnd, vEnd;
        reference::Fly(problems[i].r1, v1s[i], seeded::MOON_MU, problems[i].t, rEnd, vEnd);
        const double miss = Length(rEnd - problems[i].r2);
        // Written as a negated comparison so that a NaN miss counts as a miss; miss >= 1e-3 would
        // let it through.
        if (!(miss < 1e-3)) ++over1mm;
        if (!(miss <= worstMiss)) {
            worstMiss = miss;
            worstCase = i;
        }
    }
    const seeded::LambertProblem& w = problems[worstCase];
    // Rounding can push the cosine of nearly parallel radii just past 1, where acos gives NaN,
    // hence the clamp.
    const double angle = std::acos(std::clamp(Dot(w.r1, w.r2) / (Length(w.r1) * Length(w.r2)), -1.0, 1.0));
    std::printf(
        "Lambert: %zu problems (seed %lu), %d failed, %d missed by 1 mm or more, worst miss %.3g m "
        "(case %zu, %.3f deg, t %.1f s); %.0f ns per solve\n",
        problems.size(), seed, failed, over1mm, worstMiss, worstCase, angle * 180 / M_PI, w.t,
        solveSeconds / double(problems.size()) * 1e9);
    return failed == 0 && over1mm == 0 ? 0 : 1;
}

// The error is relative to the reference's distance: at 2e6 m the 1e-9 limit allows 2 mm. Only
// position is compared, not velocity.
int CheckPropagate(int count, unsigned long seed) {
    const std::vector<seeded::FlightProblem> problems = seeded::FlightProblems(count, seed);
    int failed = 0, over = 0, nearParabolic = 0;
    double worst = 0, worstE = 0, worstT = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        const seeded::FlightProblem& p = problems[i];
        // Counted before the solver runs, so flights that fail are included in the near-parabolic
        // total.
        if (std::fabs(p.e - 1) <= 1e-3) ++nearParabolic;
        VECTOR3 r, v, rRef, vRef;
        if (!PropagateConic(p.r0, p.v0, seeded::MOON_MU, p.t, r, v)) {
            if (++failed <= 10) std::printf("failed: case %zu, e %.9f, t %.6g s\n", i, p.e, p.t);
            continue;
        }
        reference::Fly(p.r0, p.v0, seeded::MOON_MU, p.t, rRef, vRef);
        const double error = Length(r - rRef) / Length(rRef);
        if (!(error < 1e-9)) ++over;
        if (!(error <= worst)) {
            worst = error;
            worstE = p.e;
            worstT = p.t;
        }
    }
    std::printf(
        "PropagateConic: %zu states (seed %lu, %d within 1e-3 of e = 1), %d failed, %d off by 1e-9 of |r| "
        "or more, worst %.3g of |r| (e %.9f, t %.6g s)\n",
        problems.size(), seed, nearParabolic, failed, over, worst, worstE, worstT);
    return failed == 0 && over == 0 ? 0 : 1;
}

// Any mode other than lambert or propagate runs the reference, so main has to check the name
// first. Returns 2 on a file error and 0 otherwise, even when single rows fail; those show only in
// the output's flag.
int Solve(const std::string& mode, const char* in, const char* out, double mu, int repeat) {
    std::vector<double> rows;
    if (!ReadRows(in, rows)) {
        std::fprintf(stderr, "cannot read %s as rows of %d doubles\n", in, ROW);
        return 2;
    }
    const size_t n = rows.size() / ROW;
    std::vector<double> result(rows.size(), 0.0);
    // The clock starts after reading and stops before writing, so file access is not timed, but
    // unpacking and storing the rows is.
    const std::clock_t start = std::clock();
    for (int pass = 0; pass < repeat; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            const VECTOR3 a = At(rows, i, 0), b = At(rows, i, 3);
            const double t = rows[i * ROW + 6];
            VECTOR3 c, d;
            bool ok;
            if (mode == "lambert") {
                ok = LambertVelocities(a, b, t, mu, c, d);
            } else if (mode == "propagate") {
                ok = PropagateConic(a, b, mu, t, c, d);
            } else {
                reference::Fly(a, b, mu, t, c, d);
                ok = true;
            }
            // Each pass overwrites the same rows, so the output does not grow with the repeat
            // count.
            Put(result, i, 0, c);
            Put(result, i, 3, d);
            result[i * ROW + 6] = ok ? 1.0 : 0.0;
        }
    }
    const double seconds = Seconds(start);
    // For example, 0.5 s over 1000 rows and 100 passes is 5000 ns per call.
    std::printf("%s: %zu rows x %d passes, %.1f ns per call\n", mode.c_str(), n, repeat,
                seconds / double(n) / repeat * 1e9);
    if (!WriteRows(out, result)) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 2;
    }
    return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 for a check that found a failure or an excessive error, 2 for bad
// usage or a file error. A known mode with the wrong number of arguments falls through to the
// usage text.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "check-lambert" || mode == "check-propagate") && argc == 4) {
        const int count = std::atoi(argv[2]);
        const unsigned long seed = std::strtoul(argv[3], nullptr, 10);
        // atoi turns text that is not a number into 0, so that is rejected here too. The checks
        // need at least one problem: CheckLambert reads problems[worstCase] for its summary even
        // when nothing was solved.
        if (count <= 0) {
            std::fprintf(stderr, "N must be a positive count\n");
            return 2;
        }
        return mode == "check-lambert" ? CheckLambert(count, seed) : CheckPropagate(count, seed);
    }
    if ((mode == "lambert" || mode == "propagate") && argc == 6) {
        const int repeat = std::atoi(argv[5]);
        // A repeat count that is zero, negative or not a number becomes one pass, so the output is
        // still filled.
        return Solve(mode, argv[2], argv[3], std::atof(argv[4]), repeat > 0 ? repeat : 1);
    }
    if (mode == "reference" && argc == 5) return Solve(mode, argv[2], argv[3], std::atof(argv[4]), 1);
    std::fprintf(stderr,
                 "usage: conics_driver check-lambert N SEED | check-propagate N SEED |\n"
                 "       lambert IN OUT MU REPEAT | propagate IN OUT MU REPEAT | reference IN OUT MU\n");
    return 2;
}
