/*
 * Tests ActivityJournal, which keeps one JSON line per record (sequence, kind, action, time) and
 * holds at most a set number of records. Each test drives append, records_after, acknowledge and
 * next_sequence on a fixture path. Many then open a second journal on the same file to see what a
 * restart would read. A FaultyFileSystem makes reads or renames fail. This shows that a journal it
 * cannot read or rewrite neither loses records nor writes new ones. The shared log stream collects
 * the diagnostics the tests search for.
 */
#include "activity_journal/activity_journal.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "faulty_file_system.hpp"
#include "test_support.hpp"

namespace quorvil::activity_journal {
namespace {

using testing::read_text;
using testing::TemporaryFolder;
using testing::write_text;

// Reduces records to their sequence numbers so tests can check which records remain and in what
// order without restating every field.
std::vector<std::uint64_t> seqs(const std::vector<Record>& records) {
  std::vector<std::uint64_t> result;
  for (const auto& r : records) result.push_back(r.seq);
  return result;
}

class JournalTest : public ::testing::Test {
 protected:
  // Each call makes a fresh journal on the same file and log, standing in for a new process; max
  // is the bound on kept records.
  std::unique_ptr<ActivityJournal> open(std::size_t max = ActivityJournal::kDefaultMaxRecords) {
    return std::make_unique<ActivityJournal>(file, log, max);
  }

  TemporaryFolder folder;
  // The data folder is not created by the fixture, so the first append has to create it.
  std::filesystem::path file = folder.path() / "data" / "activity_journal.jsonl";
  // Collects every journal diagnostic; tests that expect a quiet run compare it with the empty
  // string.
  std::ostringstream log;
};

TEST_F(JournalTest, AppendsWholeLinesThatANewProcessReadsBack) {
  auto journal = open();
  EXPECT_EQ(journal->records_after(0), std::vector<Record>{});
  // On an empty journal sequences start at 1 and grow by one per append.
  EXPECT_EQ(journal->append("water", "done", 1000), 1u);
  EXPECT_EQ(journal->append("stand", "snoozed", 2000), 2u);
  EXPECT_EQ(read_text(file),
            "{\"seq\":1,\"kind\":\"water\",\"action\":\"done\",\"at\":1000}\n"
            "{\"seq\":2,\"kind\":\"stand\",\"action\":\"snoozed\",\"at\":2000}\n");

  auto again = open();  // as after a restart
  EXPECT_EQ(again->records_after(0),
            (std::vector<Record>{{1, "water", "done", 1000}, {2, "stand", "snoozed", 2000}}));
  EXPECT_EQ(seqs(again->records_after(1)), std::vector<std::uint64_t>{2});
  // The next sequence is one past the highest record read back: 2 + 1 = 3.
  EXPECT_EQ(again->next_sequence(), 3u);
  EXPECT_EQ(log.str(), "");
}

TEST_F(JournalTest, ATornLastLineIsDroppedAndTheNextRecordStartsCleanly) {
  std::filesystem::create_directories(file.parent_path());
  write_text(file,
             "{\"seq\":1,\"kind\":\"water\",\"action\":\"done\",\"at\":5}\n"
             "{\"seq\":2,\"kind\":\"stand\",\"act");
  // Opening drops the unfinished second line, so sequence 2 is free again and the append below
  // takes it.
  auto journal = open();
  EXPECT_EQ(seqs(journal->records_after(0)), std::vector<std::uint64_t>{1});
  EXPECT_EQ(journal->append("stand", "done", 9), 2u);

  auto again = open();
  // The reopened file shows the new record 2 whole, so it was not written onto the end of the torn
  // fragment.
  EXPECT_EQ(again->records_after(0), (std::vector<Record>{{1, "water", "done", 5}, {2, "stand", "done", 9}}));
}

TEST_F(JournalTest, ATornLineThatCannotBeWrittenOverAtOnceLosesNoRecord) {
  std::filesystem::create_directories(file.parent_path());
  write_text(file,
             "{\"seq\":1,\"kind\":\"water\",\"action\":\"done\",\"at\":5}\n"
             "{\"seq\":2,\"kind\":\"stand\",\"action\":\"done\",\"at\":6}\n"
             "{\"seq\":3,\"kind\":\"stand\",\"act");
  testing::FaultyFileSystem files;
  files.fault = testing::FaultyFileSystem::Fault::rename;  // the rewrite on opening fails
  ActivityJournal journal(file, log, ActivityJournal::kDefaultMaxRecords, files);
  // Although the rewrite failed, both whole records are still read and the failure is logged.
  EXPECT_EQ(seqs(journal.records_after(0)), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_NE(log.str().find("activity journal"), std::string::npos);

  files.fault = testing::FaultyFileSystem::Fault::none;
  // The torn record 3 was never counted, so once the file system works again the next append takes
  // 3.
  EXPECT_EQ(journal.append("water", "snoozed", 7), 3u);
  EXPECT_EQ(seqs(open()->records_after(0)), (std::vector<std::uint64_t>{1, 2, 3}));
  // A merge of the first record keeps the others.
  EXPECT_TRUE(journal.acknowledge(1));
  EXPECT_EQ(open()->records_after(0), (std::vector<Record>{{2, "stand", "done", 6}, {3, "water", "snoozed", 7}}));
}

TEST_F(JournalTest, AJournalThatCannotBeReadIsNeitherAddedToNorDroppedFrom) {
  std::filesystem::create_directories(file.parent_path());
  const std::string text =
      "{\"next\":41}\n"
      "{\"seq\":41,\"kind\":\"water\",\"action\":\"done\",\"at\":5}\n"
      "{\"seq\":42,\"kind\":\"stand\",\"action\":\"done\",\"at\":6}\n";
  write_text(file, text);
  // A rewrite killed half way left its temporary file.
  write_text(file.parent_path() / "activity_journal.jsonl.tmp-999999999-1", "{\"next\":4");
  testing::FaultyFileSystem files;
  files.fault = testing::FaultyFileSystem::Fault::read;
  ActivityJournal journal(file, log, ActivityJournal::kDefaultMaxRecords, files);
  // While the file cannot be read, append gives nullopt instead of choosing a sequence, reads
  // throw and acknowledge reports false.
  EXPECT_EQ(journal.append("water", "done", 7), std::nullopt);
  EXPECT_THROW(journal.records_after(0), std::runtime_error);
  EXPECT_THROW(journal.next_sequence(), std::runtime_error);
  EXPECT_FALSE(journal.acknowledge(1));
  // The file is exactly as written, so nothing was added or dropped while it could not be read.
  EXPECT_EQ(read_text(file), text);
  EXPECT_NE(log.str().find("cannot read"), std::string::npos);

  // Readable again: numbering goes on where it was, and the leftover goes.
  files.fault = testing::FaultyFileSystem::Fault::none;
  // The "next" line holds 41 and records 41 and 42 exist, so numbering goes on at 43.
  EXPECT_EQ(journal.append("water", "done", 7), 43u);
  EXPECT_EQ(seqs(journal.records_after(0)), (std::vector<std::uint64_t>{41, 42, 43}));
  // The leftover temporary file from the half-done rewrite is gone once the journal has read the
  // file again.
  EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "activity_journal.jsonl.tmp-999999999-1"));
}

TEST_F(JournalTest, LinesThatAreNotRecordsAreSkippedWithADiagnostic) {
  std::filesystem::create_directories(file.parent_path());
  write_text(file,
             "{\"seq\":1,\"kind\":\"water\",\"action\":\"done\",\"at\":5}\n"
             "not json\n"
             "{\"seq\":2,\"kind\":\"coffee\",\"action\":\"done\",\"at\":6}\n"
             "{\"seq\":3,\"kind\":\"stand\",\"action\":\"done\",\"at\":\"soon\"}\n"
             "{\"seq\":4,\"kind\":\"stand\",\"action\":\"snoozed\",\"at\":7}\n"
             // Beyond any date a page can write: it would stop every later merge.
             "{\"seq\":5,\"kind\":\"water\",\"action\":\"done\",\"at\":9000000000000000}\n"
             "{\"seq\":6,\"kind\":\"water\",\"action\":\"done\",\"at\":-8640000000000000}\n"
             // Sequences a page's number cannot hold exactly: it would round
             // what it acknowledges, and the next sequence here would wrap.
             "{\"seq\":9007199254740992,\"kind\":\"water\",\"action\":\"done\",\"at\":8}\n"
             "{\"next\":18446744073709551615}\n");
  auto journal = open();
  // Trace: 1 is whole; "not json", the coffee kind, the string time and the two out-of-range lines
  // are skipped; 4 is whole; 6 at -8640000000000000 is kept, so that value is inside the accepted
  // range.
  EXPECT_EQ(seqs(journal->records_after(0)), (std::vector<std::uint64_t>{1, 4, 6}));
  // The next sequence follows the highest kept record, 6, so this append gets 7; the rejected huge
  // sequence and "next" line do not move it.
  EXPECT_EQ(journal->append("water", "done", 8), 7u);
  // These are the file's own line numbers, counted from 1, of the skipped lines whose message is
  // checked.
  for (const char* line : {"line 2 ", "line 4 ", "line 6 ", "line 8 ", "line 9 "}) {
    EXPECT_NE(log.str().find(std::string(line) + "is not a record"), std::string::npos) << log.str();
  }
}

TEST_F(JournalTest, TakeThenAcknowledgeHandsEachRecordOverExactlyOnceAcrossARestart) {
  auto journal = open();
  journal->append("water", "done", 1);
  journal->append("water", "snoozed", 2);

  // A page takes both and remembers sequence 2, then the app stops before the acknowledgement.
  auto taken = journal->records_after(0);
  ASSERT_EQ(seqs(taken), (std::vector<std::uint64_t>{1, 2}));
  // Destroying the journal without acknowledging stands in for the app stopping after the page
  // took the records.
  journal.reset();

  auto restarted = open();
  restarted->append("stand", "done", 3);
  // The page asks after what it remembers: only the new record comes.
  EXPECT_EQ(seqs(restarted->records_after(2)), std::vector<std::uint64_t>{3});
  // Acknowledging 3 drops every record up to and including it, so 1 and 2 go as well.
  EXPECT_TRUE(restarted->acknowledge(3));
  EXPECT_EQ(restarted->records_after(0), std::vector<Record>{});

  // Sequence numbers keep growing after everything was dropped, in this process and the next.
  EXPECT_EQ(restarted->append("water", "done", 4), 4u);
  restarted.reset();
  auto later = open();
  EXPECT_EQ(seqs(later->records_after(0)), std::vector<std::uint64_t>{4});
  EXPECT_TRUE(later->acknowledge(4));
  later.reset();
  // With no record left, the next number 5 still survives the reopen, so the file keeps it apart
  // from any record.
  EXPECT_EQ(open()->next_sequence(), 5u);
}

TEST_F(JournalTest, AcknowledgingOnlyDropsWhatWasMerged) {
  auto journal = open();
  for (int i = 1; i <= 4; ++i) journal->append("water", "done", i);
  // Acknowledging 2 drops records 1 and 2 together.
  EXPECT_TRUE(journal->acknowledge(2));
  EXPECT_TRUE(journal->acknowledge(1));  // already gone: nothing happens
  EXPECT_EQ(seqs(open()->records_after(0)), (std::vector<std::uint64_t>{3, 4}));
}

TEST_F(JournalTest, TheJournalStaysWithinItsBoundDroppingTheOldest) {
  auto journal = open(3);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(journal->append("stand", "done", i), static_cast<std::uint64_t>(i));
  // With a bound of 3, appends 4 and 5 push out records 1 and 2.
  EXPECT_EQ(seqs(journal->records_after(0)), (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_EQ(seqs(open(3)->records_after(0)), (std::vector<std::uint64_t>{3, 4, 5}));
  // A file longer than the bound (written by a build with a larger one) is trimmed on reading.
  EXPECT_EQ(seqs(open(2)->records_after(0)), (std::vector<std::uint64_t>{4, 5}));
  // A larger bound changes nothing in the numbering: after record 5 the next sequence is 6.
  EXPECT_EQ(open(5)->next_sequence(), 6u);
}

TEST_F(JournalTest, AFailedAppendReportsNothingWrittenAndLosesNoEarlierRecord) {
  auto journal = open();
  journal->append("water", "done", 1);
  // The journal's path becomes a folder: nothing can be written there any more.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  EXPECT_EQ(journal->append("water", "done", 2), std::nullopt);
  EXPECT_NE(log.str().find("activity journal"), std::string::npos);
  // The earlier record is still there after the failed append, and the failed acknowledge below
  // leaves it in place instead of dropping it unsaved.
  EXPECT_EQ(seqs(journal->records_after(0)), std::vector<std::uint64_t>{1});
  EXPECT_FALSE(journal->acknowledge(1));
  EXPECT_EQ(seqs(journal->records_after(0)), std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace quorvil::activity_journal
