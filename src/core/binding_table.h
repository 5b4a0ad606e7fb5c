#pragma once
// Simulator bindings described as data: each subsystem lists its fields with their candidate paths
// in the order they are tried, and the lines to log at start when a field stays empty. One lookup
// routine serves every table, so no subsystem repeats the candidate logic.
#include <array>
#include <initializer_list>
#include <span>

#include "core/log.h"
#include "xplm.h"

namespace corvisk {

enum class BindingKind { dataref, command };

// XPLMDataRef and XPLMCommandRef are both opaque pointers, so one member pointer type holds either.
template <typename Record>
using BindingField = void* Record::*;

template <typename Record>
struct BindingRow {
    BindingField<Record> field;
    BindingKind kind;
    std::array<const char*, 4> candidates;  // tried in order; unused slots are null
};

// Logged once at start when any of `fields` is empty.
template <typename Record>
struct MissingBindingLine {
    std::array<BindingField<Record>, 2> fields;  // the second may be null
    const char* line;
};

template <typename Record>
struct BindingTable {
    std::span<const BindingRow<Record>> rows;
    std::span<const MissingBindingLine<Record>> missing_lines = {};
};

XPLMDataRef find_first_dataref(std::span<const char* const> candidates);
inline XPLMDataRef find_first_dataref(std::initializer_list<const char*> candidates) {
    return find_first_dataref(std::span<const char* const>(candidates.begin(), candidates.size()));
}

// Fills the table's fields of `record` (the first candidate the simulator knows wins; commands
// take their one path), then logs the table's missing lines in order.
template <typename Record>
void lookup_binding_table(const BindingTable<Record>& table, Record& record) {
    for (const BindingRow<Record>& row : table.rows) {
        if (row.kind == BindingKind::command) {
            record.*row.field = row.candidates[0] ? XPLMFindCommand(row.candidates[0]) : nullptr;
        } else {
            record.*row.field = find_first_dataref(row.candidates);
        }
    }
    for (const MissingBindingLine<Record>& missing : table.missing_lines) {
        bool any_empty = false;
        for (BindingField<Record> field : missing.fields)
            if (field && !(record.*field)) any_empty = true;
        if (any_empty) log_message(missing.line);
    }
}

}  // namespace corvisk
