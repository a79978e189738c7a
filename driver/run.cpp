#include "driver/run.hpp"

#include "driver/dialogue.hpp"
#include "driver/placement.hpp"
#include "driver/trace_loop.hpp"

namespace tarnvik {

namespace {

// The dialogue and the trace loop; how the run ended, for its end.
step run_steps(run_state& run) {
    if (const step s = run_dialogue(run.con, run.settings, run.reel, run.place); s.ends) {
        return s;
    }
    start_writing(run.place);
    position_first_trace(run.place);
    return convert_traces(run);
}

}  // namespace

int dialogue_status(run_end ending) {
    switch (ending) {
        case run_end::converted:
        case run_end::declined:
            return 0;
        case run_end::refused:
        case run_end::failed:
        case run_end::answers_ended:
        case run_end::interrupted:  // where the system ends no process by a signal
            return 1;
        case run_end::output_not_reopened:
            return 255;
    }
    return 1;
}

int run_conversion(run_state& run) {
    const step how = run_steps(run);
    const step ended = end_run_files(run.con, run.settings, run.place, how);
    if (ended.ending == run_end::interrupted) {
        end_by_interrupt(interrupt_received());
    }
    return dialogue_status(ended.ending);
}

}  // namespace tarnvik
