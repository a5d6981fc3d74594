#pragma once

#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"

#include <memory>

namespace kln2::test {

// The program object a test hands to the windows and controllers it builds: the program-wide
// parts, and the link the test gives it. Without one it uses the link that already exists (a
// fixture's), or else a link of its own that never opens.
class TestProgram {
public:
    TestProgram()
        : m_ownLink(hasDriveLink() ? nullptr : std::make_unique<DriveLink>()),
          m_program(over(m_ownLink ? *m_ownLink : driveLink())) {}
    explicit TestProgram(DriveLink &link) : m_program(over(link)) {}
    TestProgram(const TestProgram &) = delete;
    TestProgram &operator=(const TestProgram &) = delete;

    Program &program() { return m_program; }
    operator Program &() { return m_program; }

private:
    static Program over(DriveLink &link) {
        return Program(programState(), programEvents(), fileState(), link, busOwner(), commStateData());
    }

    std::unique_ptr<DriveLink> m_ownLink;
    Program m_program;
};

}  // namespace kln2::test
