#include "activity_journal/activity_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace quorvil::activity_journal {

namespace {

bool known_kind(const std::string& kind) { return kind == "water" || kind == "stand"; }
bool known_action(const std::string& action) { return action == "done" || action == "snoozed"; }
// The moments a page's clock can hold: ±100,000,000 days around 1970.
constexpr std::int64_t kLatestMoment = 8'640'000'000'000'000;
// The largest sequence a page's number holds exactly (2^53 - 1). Beyond it the
// page would round what it acknowledges, and the next sequence could wrap to 0.
constexpr std::uint64_t kLastSequence = (std::uint64_t{1} << 53) - 1;

bool good_sequence(const Json& value, bool zero_allowed) {
  if (!value.is_number_unsigned()) return false;
  auto seq = value.get<std::uint64_t>();
  return (zero_allowed || seq != 0) && seq <= kLastSequence;
}

std::optional<Record> parse_record(const Json& line) {
  if (!line.is_object()) return std::nullopt;
  auto seq = line.find("seq");
  auto kind = line.find("kind");
  auto action = line.find("action");
  auto at = line.find("at");
  if (seq == line.end() || !good_sequence(*seq, /*zero_allowed=*/false)) return std::nullopt;
  if (kind == line.end() || !kind->is_string() || !known_kind(kind->get<std::string>())) return std::nullopt;
  if (action == line.end() || !action->is_string() || !known_action(action->get<std::string>())) return std::nullopt;
  if (at == line.end() || !at->is_number_integer()) return std::nullopt;
  if (std::abs(at->get<double>()) > static_cast<double>(kLatestMoment)) return std::nullopt;
  return Record{seq->get<std::uint64_t>(), kind->get<std::string>(), action->get<std::string>(),
                at->get<std::int64_t>()};
}

std::string line_of(const Record& record) { return to_json(record).dump() + "\n"; }

// Writes all of `text` to `fd`; false on any failure.
bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Json to_json(const Record& record) {
  return Json{{"seq", record.seq}, {"kind", record.kind}, {"action", record.action}, {"at", record.at}};
}

ActivityJournal::ActivityJournal(std::filesystem::path file, std::ostream& diagnostics, std::size_t max_records,
                                 services::FileSystem& files)
    : file_(std::move(file)),
      diagnostics_(diagnostics),
      max_records_(max_records == 0 ? 1 : max_records),
      files_(files) {}

bool ActivityJournal::load_locked() {
  if (loaded_) return true;
  std::string text;
  if (auto error = files_.read_file(file_, text); error && error != std::errc::no_such_file_or_directory) {
    // Taken as empty, the next record would restart the numbering and a merge
    // would then drop the records it never saw.
    diagnostics_ << "activity journal: " << services::describe("cannot read", file_, error)
                 << "; nothing is added to it or dropped from it until it can be read" << std::endl;
    return false;
  }
  loaded_ = true;
  // Rewrites cut short by a kill leave their temporary files behind.
  services::remove_stale_temporaries(files_, file_);

  bool torn = !text.empty() && text.back() != '\n';
  std::size_t start = 0;
  std::size_t line_number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // the torn tail: never written whole
    ++line_number;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // A record is a flat object of a few short fields; anything bigger is not one.
    Json parsed = parse_json_bounded(line, JsonLimits{4096, 4}).value_or(Json());
    if (auto record = parse_record(parsed)) {
      if (!records_.empty() && record->seq <= records_.back().seq) {
        diagnostics_ << "activity journal " << file_.string() << ": line " << line_number
                     << " is out of sequence; skipped" << std::endl;
        continue;
      }
      records_.push_back(*record);
      if (record->seq >= next_seq_) next_seq_ = record->seq + 1;
    } else if (parsed.is_object() && parsed.size() == 1 && parsed.contains("next") &&
               good_sequence(parsed["next"], /*zero_allowed=*/true)) {
      next_seq_ = std::max(next_seq_, parsed["next"].get<std::uint64_t>());
    } else {
      diagnostics_ << "activity journal " << file_.string() << ": line " << line_number
                   << " is not a record; skipped" << std::endl;
    }
  }
  if (records_.size() > max_records_) {
    records_.erase(records_.begin(), records_.end() - static_cast<std::ptrdiff_t>(max_records_));
    torn = true;  // write the trimmed journal back
  }
  // Appending after a cut-short line would glue the next record to it. A
  // rewrite that fails now is tried again by the next change, which then
  // writes the whole journal instead of appending.
  if (torn) needs_rewrite_ = !rewrite_locked(records_);
  return true;
}

bool ActivityJournal::rewrite_locked(const std::vector<Record>& keep) {
  std::string content = Json{{"next", next_seq_}}.dump() + "\n";
  for (const auto& record : keep) content += line_of(record);
  std::error_code made;
  std::filesystem::create_directories(file_.parent_path(), made);
  if (auto failure = services::replace_file_atomically(files_, file_, content, 0600)) {
    diagnostics_ << "activity journal: " << failure->message << std::endl;
    return false;
  }
  return true;
}

std::optional<std::uint64_t> ActivityJournal::append(std::string kind, std::string action, std::int64_t at_ms) {
  std::lock_guard lock(mutex_);
  if (!load_locked()) return std::nullopt;
  Record record{next_seq_, std::move(kind), std::move(action), at_ms};

  if (records_.size() >= max_records_ || needs_rewrite_) {
    // Full (the oldest record makes room), or the file still ends in a
    // cut-short line: the file is written afresh.
    std::vector<Record> keep(records_.begin() + (records_.size() >= max_records_ ? 1 : 0), records_.end());
    keep.push_back(record);
    ++next_seq_;
    if (!rewrite_locked(keep)) {
      --next_seq_;
      return std::nullopt;
    }
    records_ = std::move(keep);
    needs_rewrite_ = false;
    return record.seq;
  }

  std::error_code made;
  std::filesystem::create_directories(file_.parent_path(), made);
  bool existed = std::filesystem::exists(file_);
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    diagnostics_ << "activity journal: cannot open " << file_.string() << ": " << std::strerror(errno) << std::endl;
    return std::nullopt;
  }
  struct stat before {};
  bool sized = ::fstat(fd, &before) == 0;
  bool ok = write_all(fd, line_of(record)) && ::fsync(fd) == 0;
  if (!ok) {
    int error = errno;
    // Take back a part-written line so the next record starts on its own line.
    if (sized && ::ftruncate(fd, before.st_size) == 0) ::fsync(fd);
    ::close(fd);
    diagnostics_ << "activity journal: cannot write to " << file_.string() << ": " << std::strerror(error)
                 << std::endl;
    return std::nullopt;
  }
  ::close(fd);
  if (!existed) files_.sync_directory(file_.parent_path());
  records_.push_back(record);
  ++next_seq_;
  return record.seq;
}

std::vector<Record> ActivityJournal::records_after(std::uint64_t after) {
  std::lock_guard lock(mutex_);
  if (!load_locked()) throw std::runtime_error("cannot read the activity journal " + file_.string());
  std::vector<Record> result;
  for (const auto& record : records_) {
    if (record.seq > after) result.push_back(record);
  }
  return result;
}

std::uint64_t ActivityJournal::next_sequence() {
  std::lock_guard lock(mutex_);
  if (!load_locked()) throw std::runtime_error("cannot read the activity journal " + file_.string());
  return next_seq_;
}

bool ActivityJournal::acknowledge(std::uint64_t through) {
  std::lock_guard lock(mutex_);
  if (!load_locked()) return false;
  std::vector<Record> keep;
  for (const auto& record : records_) {
    if (record.seq > through) keep.push_back(record);
  }
  if (keep.size() == records_.size()) return true;
  if (!rewrite_locked(keep)) return false;
  records_ = std::move(keep);
  needs_rewrite_ = false;
  return true;
}

}  // namespace quorvil::activity_journal
