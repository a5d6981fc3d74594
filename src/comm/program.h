#pragma once

namespace kln2 {

struct CommState;
struct ProgramState;
struct TextFileState;
class BusOwner;
class DriveLink;
class ProgramEvents;

// What is truly program-wide, held together in one object that the program body creates and
// hands to the windows, commands and controllers that need it: the firmware and model selection
// with its tables, the options and the link flags (state), the program's events, the shared text
// file, the link to the starter, the owner of the bus and the communication windows' shared
// state. Every part outlives the object; it only holds them together so that whoever is handed
// it reaches them without reaching out to the whole program.
class Program {
public:
    Program(ProgramState &state, ProgramEvents &events, TextFileState &files, DriveLink &link, BusOwner &bus,
            CommState &comm)
        : m_state(state), m_events(events), m_files(files), m_link(link), m_bus(bus), m_comm(comm) {}

    ProgramState &state() const { return m_state; }
    ProgramEvents &events() const { return m_events; }
    TextFileState &files() const { return m_files; }
    DriveLink &link() const { return m_link; }
    BusOwner &bus() const { return m_bus; }
    CommState &comm() const { return m_comm; }

private:
    ProgramState &m_state;
    ProgramEvents &m_events;
    TextFileState &m_files;
    DriveLink &m_link;
    BusOwner &m_bus;
    CommState &m_comm;
};

}  // namespace kln2
