#pragma once

// What the user did with reminders while no page was there to count it: an
// append-only journal of records ("water done", "stand snoozed", with the
// moment), kept in the data folder until a page has merged them into its
// statistics.
//
// File format: JSON lines. The first line may be a header {"next": N} that
// carries the sequence forward after merged records have been dropped; every
// other line is one record {"seq", "kind", "action", "at"} with a sequence
// number that only grows, "at" in milliseconds since 1970. Each append writes
// its line whole with one write and flushes it to the disk before answering.
// A last line cut short (a crash in the middle of a write) is dropped when the
// journal is opened; a line that does not read as a record (a moment beyond
// what a page's clock can hold included) is skipped with a diagnostic line.
//
// A page takes the records after the last sequence it merged and then
// acknowledges them; acknowledged records are dropped (the file is rewritten
// atomically). The journal holds at most `max_records`; past that the oldest
// are dropped, so it never grows without bound. All members are thread-safe.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "services/file_system.hpp"

namespace quorvil::activity_journal {

struct Record {
  std::uint64_t seq = 0;
  std::string kind;    // "water" or "stand"
  std::string action;  // "done" or "snoozed"
  std::int64_t at = 0;  // milliseconds since 1970 (UTC)

  bool operator==(const Record&) const = default;
};

Json to_json(const Record& record);

class ActivityJournal {
 public:
  static constexpr std::size_t kDefaultMaxRecords = 5000;

  // Whole-file rewrites go through `files` (tests make them fail); appends
  // write the file directly.
  ActivityJournal(std::filesystem::path file, std::ostream& diagnostics,
                  std::size_t max_records = kDefaultMaxRecords,
                  services::FileSystem& files = services::system_file_system());

  // Adds a record and answers its sequence number, or nothing (with a
  // diagnostic line) when it could not be written.
  std::optional<std::uint64_t> append(std::string kind, std::string action, std::int64_t at_ms);

  // The records with a sequence number above `after`, oldest first. This and
  // next_sequence throw std::runtime_error while the file cannot be read.
  std::vector<Record> records_after(std::uint64_t after);

  // The sequence number the next record will get: above every record ever
  // written to this journal, acknowledged or not.
  std::uint64_t next_sequence();

  // Drops the records up to and including `through`; false (with a diagnostic
  // line) when the file could not be rewritten, and then nothing is dropped.
  bool acknowledge(std::uint64_t through);

  const std::filesystem::path& file() const { return file_; }

 private:
  // Reads the file once; false (with a diagnostic line) while it exists but
  // cannot be read, and then nothing may be added to it or dropped from it.
  bool load_locked();
  bool rewrite_locked(const std::vector<Record>& keep);

  const std::filesystem::path file_;
  std::ostream& diagnostics_;
  const std::size_t max_records_;
  services::FileSystem& files_;

  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<Record> records_;
  std::uint64_t next_seq_ = 1;
  bool needs_rewrite_ = false;  // the file ends in a cut-short line not yet written over
};

}  // namespace quorvil::activity_journal
