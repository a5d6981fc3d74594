// Times a full rebuildParameterTables for every firmware version and drive model (19 x 21
// selections) and prints the median time of one rebuild. Build with CMAKE_BUILD_TYPE=Release
// and without the sanitizers for figures that mean something.
//
//   bench-rebuild [rounds]      (default 50 rounds over all 399 selections)

#include "drivemodel/programstate.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/tablebuilder.h"

#include "platform/promptservice.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kln2;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ScriptedPromptService prompts;  // a broken definition must not wait for a message box
    PromptServiceGuard guard(&prompts);

    int rounds = 50;
    if (argc > 1)
        rounds = std::max(1, std::atoi(argv[1]));

    initProgramState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    ProgramState &s = programState();

    std::vector<double> micros;
    micros.reserve(size_t(rounds) * size_t(s.flashCount) * size_t(s.inverterCount));
    for (int round = 0; round < rounds; ++round) {
        for (int firmware = 0; firmware < s.flashCount; ++firmware) {
            for (int model = 1; model <= s.inverterCount; ++model) {
                s.selectedFlashIndex = firmware;
                s.selectedFlashNumber = quint16(s.flashTable[firmware].flashNum);
                s.selectedInverterIndex = model - 1;
                s.selectedFrameRating = s.inverterTable[model].invNum.maximum;
                const auto start = std::chrono::steady_clock::now();
                rebuildParameterTables(kRebuild);
                const auto end = std::chrono::steady_clock::now();
                micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            }
        }
    }
    if (s.prmCount != 104 || s.signalCount != 21) {
        std::fprintf(stderr, "unexpected tables: %d parameters, %d signals\n", s.prmCount, s.signalCount);
        return 1;
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p95 = micros[micros.size() * 95 / 100];
    std::printf("rebuilds: %zu (%d rounds x %d firmware x %d models)\n", micros.size(), rounds, s.flashCount,
                s.inverterCount);
    std::printf("median per rebuild: %.2f us (target < 50 us), 95th percentile %.2f us, min %.2f us\n", median, p95,
                micros.front());
    return 0;
}
