#include "segy/field_records.hpp"

#include "platform/system.hpp"
#include "segy/trace_header.hpp"

namespace tarnvik {

namespace {

struct refill {
    int fd;
    const segy_survey& survey;
    survey_workspace& work;
    field_record_walk& records;
};

// Walks on from where the walk stands, closing each field record as the
// first trace of the next one is read, until the table is full, or the
// walk has gone a window past where it began, or the traces end.
void find_field_records(void* context) {
    refill& r = *static_cast<refill*>(context);
    field_record_walk& records = r.records;
    trace_walk& walk = records.walk;
    const std::int64_t began = walk.position;
    records.next = 0;
    records.count = 0;
    for (;;) {
        const std::int64_t at = walk.position;
        if (!walk_one_trace(r.fd, r.survey, walk, r.work.block, r.work.header, records.error)) {
            if (records.open.traces > 0) {
                records.found[records.count++] = records.open;
                records.open = {};
            }
            records.ended = true;
            return;
        }
        if (walk.last_count == 0) {
            continue;  // skipped, in no field record
        }
        const bool blank = walk.last_blank;
        const auto number = static_cast<std::int32_t>(
            field32(r.work.header, field_record_number_offset, r.survey.order));
        if (records.open.traces > 0 && records.numbered &&
            begins_field_record(blank, true, records.open.number, number)) {
            records.found[records.count++] = records.open;
            records.open = {};
            records.numbered = false;
        }
        if (records.open.traces == 0) {
            records.open.offset = at;
        }
        ++records.open.traces;
        if (!blank && !records.numbered) {
            records.open.number = number;
            records.numbered = true;
        }
        if (records.count == records.found.size() ||
            (records.count > 0 && walk.position - began >= field_records_window)) {
            return;
        }
    }
}

}  // namespace

void start_field_records(const segy_survey& survey, bool own_counts, survey_workspace& work,
                         field_record_walk& records) {
    work.block.last_trace_size = 0;
    work.block.size = 0;
    work.block.mapping = true;
    records.walk = {};
    records.walk.own_counts = own_counts;
    records.walk.position = survey.first_trace;
    records.open = {};
    records.numbered = false;
    records.next = 0;
    records.count = 0;
    records.ended = survey.bytes_per_sample <= 0;
    records.error = 0;
}

bool next_field_record(int fd, const segy_survey& survey, survey_workspace& work,
                       field_record_walk& records, field_record& record) {
    if (records.next == records.count) {
        if (records.ended || records.error != 0) {
            return false;
        }
        refill context{fd, survey, work, records};
        const int cut = read_mapped(find_field_records, &context);
        unmap(work.block.mapped);
        if (cut != 0) {
            records.error = cut;
        }
        if (records.error != 0 || records.next == records.count) {
            records.ended = true;
            return false;
        }
    }
    record = records.found[records.next++];
    return true;
}

}  // namespace tarnvik
