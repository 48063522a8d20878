// Running a PEX file of the 16-bit form (pex.h) in the x86 CPU (x86/).
//
// Each run loads the file into a CPU of its own, with the host's part
// after the PEX's data segment (within reach of its code segment too, as
// every call is near): a thunk per service slot, each trapping to the host
// with its slot number, the service table pointing at them, the host data,
// a thunk for the BIOS stand-in, and argc/argv. Every interrupt vector
// points at a stub that traps to the host: INT 16h is served as the BIOS
// stand-in serves it, every other one ends the run with a message (a
// division by zero, an unknown instruction, a DOS call). The PEX is served
// by the same native service table, host data and BIOS stand-in as an ELF
// PEX: arguments are read from its stack as its slot's row in
// PEX_OFFERED_SERVICES says, pointers checked against its data segment,
// results returned in EAX; a call to a slot without a row ends the run
// with a message. A service that does not return (end_plugin) leaves this
// code by longjmp: nothing here keeps a C++ object with a destructor on
// the stack across a service call. The parts are in dos_pex_machine.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pex.h"

namespace pexhost {

// What serves a 16-bit PEX: the tables an ELF PEX gets, and where its
// faults are reported (a line without "pexhost: ").
struct DosPexHost {
    const PexService* services = nullptr;
    const PexHostData* data = nullptr;
    PexBiosInterrupt bios = nullptr;
    std::function<void(const std::string&)> report;
};

class DosPex {
public:
    DosPex();
    ~DosPex();
    DosPex(const DosPex&) = delete;
    DosPex& operator=(const DosPex&) = delete;

    // Reads the file and loads it into a CPU of its own; false with a
    // one-line reason in error when it is no 16-bit PEX pexhost can run.
    bool load(const std::string& path, std::string& error);
    bool load_bytes(std::string_view file, std::string& error);
    // Drops the CPU and the image (also done by the destructor).
    void unload();

    // Fills the header's places and calls entry(argc, argv) with words as
    // argv. Returns when the entry returns or the PEX stops on a fault.
    // host must live until the run ends.
    void run(const DosPexHost& host, const std::vector<std::string>& words);

    struct Machine;

private:
    std::unique_ptr<Machine> machine_;
};

}  // namespace pexhost
