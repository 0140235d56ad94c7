// The SQLite register's log under a long run of commits: its copying into
// the file runs beside the writers (a checkpointer thread of the process,
// one a file), and nothing committed is lost to it, with several writing
// connections to one file at once and the file closed and opened again.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "register/register.h"
#include "register/testing/pgenvironment.h"

namespace {

// Ten pages a commit: the log passes the length at which it is copied
// (10,000 pages) within the writers' first thousand commits together.
const int kRowBytes = 40000;

off_t FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// One commit of one row: its writer, its number and its bytes.
void Commit(Register& reg, int writer, int n) {
  reg.Transaction(true, [&] {
    reg.Db().Run("INSERT INTO bulk (writer, n, bytes) VALUES ($1, $2, zeroblob($3))", {writer, n, kRowBytes});
  });
}

TEST(SqliteLogTest, IsCopiedIntoTheFileBesideWritersAndLosesNoCommit) {
  const std::string path = NewRegisterLocation(Engine::kSqlite, "tallyvar_sqlitelog");
  std::unique_ptr<Register> reg = Register::Open(path, RegisterAccess::kCreate);
  reg->Transaction(true, [&] {
    reg->Db().Run("CREATE TABLE bulk (writer INTEGER NOT NULL, n INTEGER NOT NULL, bytes BLOB NOT NULL)");
  });
  const off_t empty = FileSize(path);

  // Three connections of their own, writing at once (SQLite queues them):
  // 12,000 pages of log between them.
  const int kWriters = 3, kCommits = 400;
  std::vector<std::thread> writers;
  for (int w = 1; w <= kWriters; ++w)
    writers.emplace_back([&path, w] {
      std::unique_ptr<Register> own = Register::Open(path, RegisterAccess::kWrite);
      for (int n = 0; n < kCommits; ++n) Commit(*own, w, n);
    });
  for (std::thread& writer : writers) writer.join();

  // The copying is asked for and runs beside the writer; the writer copies
  // the log itself at four times that length at the latest: commits go on
  // until the file has grown, which must happen before that length.
  int more = 0;
  while (FileSize(path) < empty + 100 * kRowBytes && more < 4000) Commit(*reg, 0, more++);
  EXPECT_GE(FileSize(path), empty + 100 * kRowBytes) << "the log was never copied into the file";

  reg.reset();
  reg = Register::Open(path, RegisterAccess::kWrite);
  EXPECT_EQ("ok", reg->Db().Run("PRAGMA integrity_check").at(0).at(0).value_or(""));
  for (int w = 0; w <= kWriters; ++w) {
    const SqlRows rows =
        reg->Db().Run("SELECT count(*), count(DISTINCT n), sum(length(bytes)) FROM bulk WHERE writer = $1", {w});
    const int64_t commits = w == 0 ? more : kCommits;
    EXPECT_EQ(std::to_string(commits), rows.at(0).at(0).value_or("")) << "writer " << w;
    EXPECT_EQ(std::to_string(commits), rows.at(0).at(1).value_or("")) << "writer " << w;
    if (commits > 0) EXPECT_EQ(std::to_string(commits * kRowBytes), rows.at(0).at(2).value_or("")) << "writer " << w;
  }
}

// One writer committing without a pause, the log passing the length at
// which it is copied (10,000 pages) eight times over: the copying beside
// the writer and the writer's copies of what each pass left start the log
// afresh again and again, so it never grows beyond about four times that
// length, where the writer copies it all itself, whatever the pace of the
// copying beside it. SQLite writes a restarted
// log from the start of its file: the file's size is the longest the log
// has been.
TEST(SqliteLogTest, StaysBoundedUnderOneLongRunOfCommits) {
  const std::string path = NewRegisterLocation(Engine::kSqlite, "tallyvar_sqlitelog_bound");
  std::unique_ptr<Register> reg = Register::Open(path, RegisterAccess::kCreate);
  reg->Transaction(true, [&] {
    reg->Db().Run("CREATE TABLE bulk (writer INTEGER NOT NULL, n INTEGER NOT NULL, bytes BLOB NOT NULL)");
  });
  const off_t pageBytes = std::stol(reg->Db().Run("PRAGMA page_size").at(0).at(0).value_or("0"));
  ASSERT_GT(pageBytes, 0);

  const int kCommits = 8000;
  off_t longest = 0;
  for (int n = 0; n < kCommits; ++n) {
    Commit(*reg, 0, n);
    if (n % 100 == 0) longest = std::max(longest, FileSize(path + "-wal"));
  }
  longest = std::max(longest, FileSize(path + "-wal"));
  // Four times the length, and the commit that passed it: the writer that
  // finds the log that long waits for a pass in progress, then copies.
  EXPECT_LE(longest, 5 * 10000 * pageBytes) << "the log grew to " << longest / pageBytes << " pages";
  EXPECT_EQ(std::to_string(kCommits), reg->Db().Run("SELECT count(*) FROM bulk").at(0).at(0).value_or(""));
}

}  // namespace
