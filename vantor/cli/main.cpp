// The `vantor` command: run a scenario, run the demo, list the catalogue.
// Argument handling, progress and printing only; the run itself lives in
// vantor/scenario.
//
// Exit status: 0 every expectation holds, 1 one fails, 2 bad input, 3 the
// run stopped because a vessel's state turned non-finite.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "CampaignCommand.h"
#include "InputError.h"
#include "ListCommand.h"
#include "Printable.h"
#include "RunError.h"
#include "World.h"
#include "scenario/ModuleLoader.h"
#include "scenario/Runner.h"
#include "serve/Serve.h"

namespace {

using namespace vantor;
using namespace vantor::scenario;

constexpr int kBadInput = 2;
constexpr int kRunFailed = 3;

// True while a progress line stands on the terminal without its end.
bool progressShown = false;

// Must come before other output while a bar may be standing, or the text would land on the same
// line. The 100 blanks match the width drawProgress pads to; without a bar it does nothing, so an
// extra call does no harm.
void clearProgress() {
    if (!progressShown) return;
    std::cout << "\r" << std::string(100, ' ') << "\r" << std::flush;
    progressShown = false;
}

// Filled by the parser and copied into RunOptions by runLoaded; run and demo have one each. The
// paths start empty, and the two intervals are in seconds of sim time, not wall time.
struct RunArguments {
    std::string file;
    std::string frames;
    double frameEvery = 1.0;
    std::string telemetry;
    double telemetryEvery = 1.0;
    std::string report;
    std::string save;
    bool dumpText = false;
    bool quiet = false;
    bool allowLong = false;
};

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// One line redrawn in place: bar over the scenario time, then the focus vessel.
void drawProgress(const Progress& p) {
    constexpr int kWidth = 30;
    // Clamped because the bar's two lengths are cast to unsigned: a fraction above 1 could make
    // kWidth - filled negative and ask for an enormous string. At 300 of 1200 s the fraction is
    // 0.25, so 7 of 30 cells are filled (7.5 cut down) and 25% is shown.
    const double fraction = p.maxTimeS > 0 ? std::clamp(p.simTimeS / p.maxTimeS, 0.0, 1.0) : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " + fixed(100 * fraction, 0) +
                       "%  t " + fixed(p.simTimeS, 1) + " s";
    if (p.warp != 1) line += "  warp " + fixed(p.warp, 0) + "x";
    if (p.hasFocus) {
        line += "  " + printable(p.focus);
        line += p.focusLanded ? " landed"
                              : " alt " + fixed(p.focusAltM, 0) + " m  speed " + fixed(p.focusSpeedMps, 1) + " m/s";
    }
    if (line.size() < 100) line += std::string(100 - line.size(), ' ');
    std::cout << line << std::flush;
    progressShown = true;
}

// Prints the title, the stop, the touchdown events, the vessels and the expectations, in that
// order. With quiet, the output shrinks to the failed expectations and the tally, and a run whose
// expectations all hold prints nothing.
void printSummary(const RunResult& r, bool quiet) {
    std::size_t passed = 0;
    for (const auto& e : r.expectations) passed += e.passed ? 1 : 0;
    if (!quiet) {
        std::cout << printable(r.title) << "\n";
        // Sim seconds per second of wall time: 1200 s flown in 4 s is 300x; a wall time of 0 gives
        // 0 instead of a division by zero.
        const double speedup = r.wallTimeS > 0 ? r.simTimeS / r.wallTimeS : 0;
        std::cout << "  stopped (" << r.stopReason << ") at t = " << fixed(r.simTimeS, 2) << " s after " << r.steps
                  << " steps, " << fixed(r.wallTimeS, 2) << " s wall (" << fixed(speedup, 0) << "x real time)\n";
        for (const auto& e : r.events) {
            std::cout << "  " << (e.crashed ? "CRASH    " : "touchdown") << " " << printable(e.vessel) << " on "
                      << e.body << " at t " << fixed(e.t, 2) << " s: vertical " << fixed(e.verticalSpeedMps, 2)
                      << " m/s, horizontal " << fixed(e.horizontalSpeedMps, 2) << " m/s, tilt " << fixed(e.tiltDeg, 1)
                      << " deg";
            if (!e.base.empty())
                std::cout << ", " << printable(e.base) << " pad " << e.pad << " at " << fixed(e.padDistanceM, 1)
                          << " m";
            std::cout << "\n";
        }
        for (const auto& v : r.vessels) {
            std::cout << "  " << printable(v.name) << " (" << printable(v.className) << "): ";
            if (v.landed) {
                std::cout << "landed on " << v.body << " at " << fixed(v.lngDeg, 4) << " E, " << fixed(v.latDeg, 4)
                          << " N";
                // A pad of 0 or less is left out, and the base is named alone.
                if (!v.base.empty())
                    std::cout << ", " << printable(v.base) << (v.pad > 0 ? " pad " + std::to_string(v.pad) : "");
            } else {
                // An escape orbit has no finite apoapsis and reads "open"; altitudes are kept in
                // metres and shown in km.
                std::cout << v.body << " alt " << fixed(v.altM / 1000, 3) << " km, orbit "
                          << (std::isfinite(v.apoapsisAltM) ? fixed(v.apoapsisAltM / 1000, 1) : std::string("open"))
                          << " x " << fixed(v.periapsisAltM / 1000, 1) << " km, i " << fixed(v.inclinationDeg, 2)
                          << " deg";
            }
            std::cout << "; propellant " << fixed(v.propellantKg, 0) << " kg (used " << fixed(v.propellantUsedKg, 0)
                      << "), delta-v " << fixed(v.deltaVUsedMps, 1) << " m/s\n";
        }
    }
    for (const auto& e : r.expectations) {
        if (quiet && e.passed) continue;
        std::cout << (e.passed ? "  PASS  " : "  FAIL  ") << printable(e.text);
        // A value that is not finite is left out, so the line then shows the verdict and the text
        // alone.
        if (std::isfinite(e.value)) std::cout << "  (measured " << e.value << ")";
        std::cout << "\n";
    }
    if (!quiet || passed != r.expectations.size())
        std::cout << "  " << passed << " of " << r.expectations.size() << " expectations hold\n";
}

// Shared by run and demo: copies the arguments into the runner's options, makes the frames
// directory, runs and prints. Errors are thrown on to runCommandLine, which turns them into an
// exit status; a finished run's status comes from the result.
int runLoaded(const Scenario& scenario, const RunArguments& args) {
    RunOptions options;
    options.framesDir = args.frames;
    options.frameEverySeconds = args.frameEvery;
    options.dumpText = args.dumpText;
    options.telemetryPath = args.telemetry;
    options.telemetryEverySeconds = args.telemetryEvery;
    options.reportPath = args.report;
    options.savePath = args.save;
    options.allowLong = args.allowLong;
    const bool showProgress = !args.quiet && isatty(STDOUT_FILENO);
    if (showProgress) options.onProgress = drawProgress;
    // A message may arrive while the bar is on the terminal, so the bar is wiped first; the next
    // progress call draws it anew.
    options.onMessage = [](const std::string& line) {
        clearProgress();
        std::cerr << line << "\n";
    };
    // Made before the run, so a bad path fails at once and not after a long flight. An existing
    // directory is no error.
    if (!args.frames.empty()) {
        std::error_code error;
        std::filesystem::create_directories(args.frames, error);
        if (error) throw InputError(args.frames, 0, "--frames", "cannot create the directory: " + error.message());
    }
    const RunResult result = runScenario(scenario, options);
    clearProgress();
    printSummary(result, args.quiet);
    return result.exitStatus();
}

int list(bool asJson) {
    const World world;
    const auto catalogue = cli::catalogueJson(world, modulesDirectory());
    if (asJson)
        std::cout << catalogue.dump(1) << "\n";
    else
        cli::printCatalogue(catalogue);
    return 0;
}

// Binds the options to args by reference, so args must live until parsing is done, and whatever it
// holds beforehand is the default: demo relies on this for its frames directory and interval.
void addRunOptions(CLI::App& command, RunArguments& args) {
    command.add_option("--frames", args.frames, "write PNG frames of the displays into DIR");
    command.add_option("--frame-every", args.frameEvery, "seconds of sim time between frames")
        ->check(CLI::PositiveNumber);
    command.add_option("--telemetry", args.telemetry, "write telemetry CSV to FILE");
    command.add_option("--telemetry-every", args.telemetryEvery, "seconds of sim time between telemetry rows")
        ->check(CLI::PositiveNumber);
    command.add_option("--report", args.report, "write the JSON report to FILE");
    command.add_option("--save", args.save, "save the final state as a scenario FILE");
    command.add_flag("--dump-text", args.dumpText, "print a display's text whenever it changes");
    command.add_flag("--quiet", args.quiet, "no progress line or summary: only failed expectations and the tally");
    command.add_flag("--allow-long", args.allowLong, "allow a run of more than 1e9 host steps (max_time / step)");
}

// Works in three steps: declare the commands, parse, then run the one chosen. Standard exceptions
// from the commands are caught here, where they get their message and exit code.
int runCommandLine(int argc, char** argv) {
    CLI::App app{"vantor: runs scenarios with the plug-in modules"};
    // Exactly one command has to be given, which the final return list(...) counts on.
    app.require_subcommand(1);

    RunArguments runArgs;
    auto* run = app.add_subcommand("run", "run a scenario file");
    run->add_option("FILE", runArgs.file, "scenario file (YAML)")->required();
    addRunOptions(*run, runArgs);

    RunArguments demoArgs;
    demoArgs.frames = "vantor-demo";
    demoArgs.frameEvery = 10.0;  // about 120 frames over the whole landing
    auto* demo = app.add_subcommand("demo", "run the built-in demo scenario (frames into vantor-demo/)");
    addRunOptions(*demo, demoArgs);

    std::string serveFile;
    serve::ServeOptions serveOptions;
    bool serveNoScript = false;
    std::string serveSave;
    auto* serveCommand = app.add_subcommand("serve", "run a scenario in real time with a cockpit in the browser");
    serveCommand->add_option("SCENARIO", serveFile, "scenario file (YAML), or \"demo\" for the built-in one")
        ->required();
    serveCommand->add_option("--port", serveOptions.server.port, "TCP port (0: any free one)")->capture_default_str();
    serveCommand
        ->add_option("--listen", serveOptions.server.listen,
                     "address to listen on; off loopback every request needs the access token (printed at start), "
                     "and the connection is not encrypted")
        ->capture_default_str();
    serveCommand->add_option("--allow-host", serveOptions.server.allowedHosts,
                             "a host name (or address) the page may be opened by, beside the loopback ones; "
                             "may be given more than once");
    serveCommand->add_option("--token", serveOptions.server.token,
                             "the access token every request must bring (default: none on loopback, a random "
                             "one otherwise)");
    serveCommand->add_option("--save", serveSave, "save the state as a scenario FILE on exit");
    serveCommand->add_flag("--no-script", serveNoScript, "leave out the scenario's timed actions");

    bool listAsJson = false;
    auto* listCommand = app.add_subcommand("list", "list bodies, bases, vessel classes and modules");
    listCommand->add_flag("--json", listAsJson, "as JSON");

    cli::CampaignArguments campaignArgs;
    CLI::App* campaignMerge = nullptr;
    auto* campaign = cli::addCampaignCommand(app, campaignArgs, campaignMerge);

    // A first word that is no option and no command is named as such (the
    // parser would only say that a command is missing).
    if (argc > 1 && argv[1][0] != '-') {
        std::string names;
        bool known = false;
        // The filter that accepts everything is needed: without one, get_subcommands gives the
        // commands parsed so far, and nothing has been parsed yet.
        const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
        for (std::size_t i = 0; i < commands.size(); ++i) {
            known = known || commands[i]->get_name() == argv[1];
            // Puts the separator in front of each name but the first, giving "run, demo, serve,
            // list and campaign".
            names += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->get_name();
        }
        if (!known) {
            std::cerr << "vantor: unknown command \"" << printable(argv[1], 64) << "\"; the commands are " << names
                      << " (vantor --help)\n";
            return kBadInput;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help also arrives as a ParseError; exit prints the help or the error
        // message and gives 0 for help. The parser's own error codes are folded into one.
        const int status = app.exit(error);
        return status == 0 ? 0 : kBadInput;
    }

    try {
        // An App converts to true when it was given on the command line. Loading the scenario
        // happens inside the try, so a bad file is reported like other bad input.
        if (*run) return runLoaded(loadScenario(runArgs.file), runArgs);
        if (*demo) return runLoaded(parseScenario(demoScenarioText(), "<demo>"), demoArgs);
        // merge is nested in campaign, so both are true for a merge and the flag tells them apart.
        if (*campaign) return cli::runCampaignCommand(campaignArgs, static_cast<bool>(*campaignMerge));
        if (*serveCommand) {
            serveOptions.savePath = serveSave;
            serveOptions.runScript = !serveNoScript;
            // A file really named demo in the current directory goes before the built-in scenario.
            const bool builtin = serveFile == "demo" && !std::filesystem::exists(serveFile);
            return serve::serve(builtin ? parseScenario(demoScenarioText(), "<demo>") : loadScenario(serveFile),
                                serveOptions);
        }
        // Reached for list alone, as the parser insists on one command and the others have
        // returned.
        return list(listAsJson);
    } catch (const InputError& error) {
        // Wiped first here and in the handlers below, as the exception may have left a run with
        // its bar still up.
        clearProgress();
        std::cerr << printable(error.describe()) << "\n";
        return kBadInput;
    } catch (const RunError& error) {
        clearProgress();
        std::cerr << "vantor: " << printable(error.what()) << "\n";
        return kRunFailed;
    } catch (const std::exception& error) {
        clearProgress();
        std::cerr << "vantor: " << printable(error.what()) << "\n";
        return kBadInput;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every failure the commands foresee is answered inside; this is the last
    // word on one they do not (running out of memory while setting up).
    try {
        return runCommandLine(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantor: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "vantor: unexpected failure\n");
    }
    // Reached from both handlers; a normal end returns inside the try.
    return kRunFailed;
}
