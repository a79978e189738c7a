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
    start_writing(run.con, run.place);
    position_first_trace(run.place);
    return convert_traces(run);
}

}  // namespace

int run_conversion(run_state& run) {
    const step how = run_steps(run);
    const step ended = end_run_files(run.con, run.settings, run.place, how);
    if (ended.interrupted) {
        end_by_interrupt(interrupt_received());
    }
    return ended.status;
}

}  // namespace tarnvik
