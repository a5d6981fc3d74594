#pragma once

// Recording to trend files: switching recording on and off, the temporary recording file,
// the long-term files with their interval table and names, and saving the temporary
// recording under a name of the user's choice. The records themselves are written by the
// acquisition loop through writeTrendRecord (trendfile.h).

#include "trend/trendstate.h"

#include <QString>

#include <array>
#include <functional>

namespace kln2 {

class Program;
struct ProgramState;

// One entry of "Create next trend file when:".
struct LongTermFrequency {
    quint16 numberOfMinutes;
    quint16 numberOfHours;
    const char *description;
};
inline constexpr int kLongTermEntries = 15;
inline constexpr int kLongTermTriggerEntry = 14;  // "Signal is triggered"
const std::array<LongTermFrequency, kLongTermEntries> &longTermFrequencies();
// The file interval of an entry in days; 0 for none (and for an index outside the table).
double longTermInterval(int index);

// The temporary recording file in the program's private folder.
QString trendTempFile(const ProgramState &state);
// Whether the temporary folder holds a recording: a file of the user's under its name (a link
// there, or anything else, is none).
bool trendTempFilePresent(const ProgramState &state);
// The next long-term file: the base without its extension, "." and the time stamp
// "yyyy_MM_dd__hh_mm_ss", ".KLN2O". A name that exists already gets "_2", "_3" ... before the
// extension; an empty base is "KLN2 PROJECT" in the documents folder.
QString makeLongTermFileName(const QString &base, double now);
// What the base-name dialog makes of a chosen name: every extension stripped, ".KLN2O" added.
QString longTermBaseName(const QString &chosen);

// The recording's commands as the window runs them, on the trend state they are given and the
// program's files and folders. The window reflects the state's flags in its buttons whenever
// Changed is called.
class TrendRecordingControl {
public:
    TrendRecordingControl(Program &program, TrendState &t) : m_program(program), m_trend(t) {}
    TrendRecordingControl(const TrendRecordingControl &) = delete;
    TrendRecordingControl &operator=(const TrendRecordingControl &) = delete;

    struct Settings {
        bool longTerm = false;
        int frequencyIndex = 0;
        QString baseName;     // long-term base file (may be empty)
        bool anySignal = false;
    };

    std::function<void()> stopPlayback;
    std::function<void()> onChanged;

    // Record on. False when it did not start (reported or cancelled).
    bool recordOn(const Settings &current);
    // Record off: the file is closed.
    void turnRecordOff();
    // The Save button.
    void saveRecording();
    // Saves the temporary recording under a chosen name; true when it was saved.
    bool saveTrendFileAs();
    // The window closes: a plain recording may be saved first; the file is closed.
    void closeWhileRecording();
    // Whether the recording last started was a long-term one (its files are already named).
    bool lastWasLongTerm() const { return m_longTerm; }

private:
    void startRecording();
    void changed() {
        if (onChanged)
            onChanged();
    }
    Program &m_program;
    TrendState &m_trend;
    bool m_longTerm = false;
};

}  // namespace kln2
