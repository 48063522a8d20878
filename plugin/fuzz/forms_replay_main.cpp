// The fuzz corpus through both forms of lumette: each input once through
// the plug-in's code linked here, once through LUMETTE.PEX (the 16-bit
// form) in pexhost's x86 bridge, both served by the fake host. Every
// service call and every byte sent must be the same.
//   lumette_forms_replay LUMETTE.PEX INPUT...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_host.h"
#include "menu_fuzz.h"
#include "pex/dos_pex.h"

namespace {

// Set once in main before the first replay; run_dos_form takes no arguments, so it finds the
// loaded plug-in and the bridge through these globals.
pexhost::DosPex* g_pex = nullptr;
pexhost::DosPexHost g_bridge;
const std::vector<std::string> kWords = {"LUMETTE", "menu.ini"};  // as fake::run_menu calls it

void run_dos_form() { g_pex->run(g_bridge, kWords); }

// Walks to the end of the longer log, so a form that stops early also counts as different: logs of
// 3 and 5 equal-so-far calls give "call 3" with "(nothing)" on the linked side. Calls count from
// 0; an empty result means the logs match.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t k = 0; k < a.size() || k < b.size(); ++k) {
        const std::string x = k < a.size() ? a[k] : "(nothing)", y = k < b.size() ? b[k] : "(nothing)";
        if (x != y) return "call " + std::to_string(k) + ": linked [" + x + "], 16-bit [" + y + "]";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumette_forms_replay LUMETTE.PEX INPUT...\n");
        return 2;
    }
    pexhost::DosPex pex;
    g_pex = &pex;
    g_bridge.report = [](const std::string& problem) { std::fprintf(stderr, "LUMETTE.PEX %s\n", problem.c_str()); };
    int failures = 0;
    for (int k = 2; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[k]);
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        // Two hosts filled from the same bytes, so that neither run sees keys used up or calls
        // logged by the other.
        fake::Host linked, dos;
        if (!call_from_fuzz_input(data, bytes.size(), linked) || !call_from_fuzz_input(data, bytes.size(), dos))
            continue;
        fake::install(linked);
        fake::run_menu(linked);

        std::string error;
        // Loaded anew for each input and unloaded after it: the plug-in keeps its items and
        // colours while loaded, and they must not carry over into the next input.
        if (!pex.load(argv[1], error)) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
            return 1;
        }
        fake::install(dos);
        g_bridge.services = fake::service_table();
        g_bridge.data = fake::host_data();
        g_bridge.bios = fake::bios_interrupt();
        fake::run_guarded(dos, run_dos_form);
        pex.unload();

        const std::string difference = first_difference(linked.log, dos.log);
        // Output and stuffed keys are compared as well, since equal logs do not rule out a
        // difference there; either one alone is reported as "in the bytes sent".
        if (!difference.empty() || linked.output != dos.output || linked.stuffed != dos.stuffed) {
            std::fprintf(stderr, "%s: the forms differ: %s\n", argv[k],
                         difference.empty() ? "in the bytes sent" : difference.c_str());
            ++failures;
        }
    }
    // The total is the number of files named, including inputs that call_from_fuzz_input turned
    // down.
    std::printf("replayed %d inputs through both forms, %d differ\n", argc - 2, failures);
    return failures ? 1 : 0;
}
