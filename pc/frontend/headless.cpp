/*
 * Runs the program between attaching the recording's sinks to the PC and detaching them, so that
 * the PC, which outlives the local Recording, is not left calling into it.
 */
#include "frontend/headless.h"

#include "frontend/report.h"
#include "input/key_script.h"

namespace pc {

int run_headless(Pc& pc, const PcOptions& options, int (*program)(int, char**), int argc, char** argv) {
    KeyScript keys;
    std::string error;
    if (!options.keys.empty() && !keys.parse(options.keys.c_str(), error)) {
        report("--keys: " + error);
        return 2;
    }
    Recording recording(options, &pc);
    if (!recording.open()) return 1;
    pc.vga.set_frame_sink(recording.frame_sink());
    if (recording.wants_sound()) pc.adlib.set_sink(recording.sound_sink(SoundSink{}));
    if (!options.keys.empty()) keys.play(pc.machine, pc.keyboard);

    TimeLimit limit(pc.machine, time_limit_seconds(options));
    int code = run_program(pc.machine, program, argc, argv);
    recording.program_ended();
    limit.report();
    // The last screen stays on view for shots taken after the program.
    while (recording.shots_pending() && !recording.failed() && limit.before_limit()) pc.machine.advance(kNsPerMs);
    pc.vga.set_frame_sink(nullptr);
    if (recording.wants_sound()) {
        // update() comes while the recording's sink is still attached; once the empty sink is set,
        // no more sound reaches the recording.
        pc.adlib.update();
        pc.adlib.set_sink(SoundSink{});
    }
    // A failed recording replaces the exit code the program returned.
    if (!recording.finish(pc.machine.now())) code = 1;
    return code;
}

}  // namespace pc
