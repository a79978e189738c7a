#include "segy/field_records.hpp"

#include "platform/system.hpp"
#include "segy/trace_header.hpp"

namespace tarnvik {

namespace {

struct refill {
    int fd;
    const segy_scan& scan;
    scan_workspace& work;
    field_record_walk& records;
};

// Whether the header at `offset` lies in what the caller holds.
bool held(const header_block& block, std::int64_t offset) {
    return block.held != nullptr && offset >= block.held_offset &&
           offset + static_cast<std::int64_t>(trace_header_size) <=
               block.held_offset + static_cast<std::int64_t>(block.held_size);
}

// Walks on from where the walk stands, closing each field record as the
// first trace of the next one is read, until the table is full, or the
// next header lies past what the caller holds with one field record found
// at least, or the traces end.
void find_field_records(void* context) {
    refill& r = *static_cast<refill*>(context);
    field_record_walk& records = r.records;
    trace_walk& walk = records.walk;
    records.next = 0;
    records.count = 0;
    for (;;) {
        if (records.count > 0 && !held(r.work.block, walk.position)) {
            return;
        }
        const std::int64_t at = walk.position;
        if (!walk_one_trace(r.fd, r.scan, walk, r.work.block, r.work.header, records.error)) {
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
            field32(r.work.header, field_record_number_offset, r.scan.order));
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
        if (records.count == records.found.size()) {
            return;
        }
    }
}

}  // namespace

void start_field_records(const segy_scan& scan, bool own_counts, scan_workspace& work,
                         field_record_walk& records) {
    work.block.last_trace_size = 0;
    work.block.size = 0;
    work.block.mapping = true;
    records.walk = {};
    records.walk.own_counts = own_counts;
    records.walk.position = scan.first_trace;
    records.open = {};
    records.numbered = false;
    records.next = 0;
    records.count = 0;
    records.ended = scan.bytes_per_sample <= 0;
    records.error = 0;
}

bool next_field_record(int fd, const segy_scan& scan, scan_workspace& work,
                       field_record_walk& records, field_record& record,
                       std::span<const std::uint8_t> held, std::int64_t held_offset) {
    if (records.next == records.count) {
        if (records.ended || records.error != 0) {
            return false;
        }
        header_block& block = work.block;
        block.held = held.empty() ? nullptr : held.data();
        block.held_offset = held_offset;
        block.held_size = held.size();
        // The window of the file mapped stays so until the walk ends: where
        // field records run past what the caller holds, one window serves
        // the refills of many.
        refill context{fd, scan, work, records};
        const int cut = read_mapped(find_field_records, &context);
        block.held = nullptr;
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

void end_field_records(scan_workspace& work) {
    unmap(work.block.mapped);
}

}  // namespace tarnvik
