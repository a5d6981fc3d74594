/*
 * Starts the simulated starter from the command line: it parses the options and the --fault lines,
 * installs the stop signals, starts the server and prints where requests are served before running
 * the event loop. A usage mistake exits with 2 and a failure to set up exits with 1.
 */
#include "faultplan.h"
#include "simoptions.h"
#include "simserver.h"

#include "platform/promptservice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The drive model reports a broken built-in definition on stderr instead of in a box.
    kln2::ScriptedPromptService prompts;
    prompts.setObserver([](const kln2::Prompt &p, kln2::PromptButton) {
        std::fprintf(stderr, "starter-sim: %s\n", p.text.toUtf8().constData());
    });
    kln2::PromptServiceGuard guard(&prompts);

    SimOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "starter-sim: %s\n", error.c_str());
        return 2;
    }
    if (options.helpRequested) {
        std::fputs(SimOptions::helpText().c_str(), stdout);
        return 0;
    }
    FaultPlan faults;
    std::vector<RegisterCommand> commands;
    // The register commands parsed from --fault lines are not applied here; they go to the server
    // together with the faults.
    if (!FaultPlan::parse(options.faults, faults, commands, error)) {
        std::fprintf(stderr, "starter-sim: --fault %s\n", error.c_str());
        return 2;
    }
    if (!SimServer::installStopSignals(error)) {
        std::fprintf(stderr, "starter-sim: %s\n", error.c_str());
        return 1;
    }
    SimServer server(options, std::move(faults), commands);
    if (!server.start(error)) {
        std::fprintf(stderr, "starter-sim: %s\n", error.c_str());
        return 1;
    }
    // The first line tells whoever started us that requests are served from now on.
    if (options.medium == SimOptions::Medium::Rtu || options.medium == SimOptions::Medium::RtuPty)
        std::printf("%s\n", options.ttyPath.c_str());
    else
        std::printf("%d\n", server.port());
    std::fflush(stdout);
    // The server's run result becomes the exit status of the process.
    return server.run();
}
