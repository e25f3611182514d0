#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "RecordSamples.h"
#include "ResultStore.h"
#include "RunKeeping.h"
#include "ScratchDirectory.h"

namespace rastro::testing {
namespace {

// Runs `work` in a child process (for limits and identities the test process must not take on)
// and returns its exit status; `work` returns the status.
int InChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

void Sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

class SqliteStoreTest : public ::testing::Test {
 public:
  std::string StorePath(const std::string& name = "results.db") const { return (scratch.Path() / name).string(); }
  ScratchDirectory scratch;
};

TEST_F(SqliteStoreTest, EveryFieldComesBackAsItWasStored) {
  RunRecord run = SampleRun();
  const std::unique_ptr<ResultStore> store = OpenStore(StorePath());
  const std::int64_t id = store->Add(run);
  EXPECT_GT(id, 0);
  run.id = id;
  EXPECT_EQ(store->Get(id), run);
  EXPECT_EQ(store->Get(id + 1), std::nullopt);
  // The same run recorded again (a push repeated after a lost answer) is kept once.
  EXPECT_EQ(store->Add(run), id);
  EXPECT_EQ(store->List({}).size(), 1u);
  // And from a fresh connection, as another process would read it.
  EXPECT_EQ(OpenStore(StorePath())->Get(id), run);
}

TEST_F(SqliteStoreTest, ListIsNewestFirstAndFilters) {
  const std::unique_ptr<ResultStore> store = OpenStore(StorePath());
  RunRecord a = SampleRun("00000000-0000-4000-8000-000000000001", "2024-05-01T23:59:59Z");
  RunRecord b = SampleRun("00000000-0000-4000-8000-000000000002", "2024-05-03T00:00:00Z");
  b.adapter.description = "GeForce GTX 1080";
  b.adapter.glRenderer = "NVIDIA GeForce GTX 1080/PCIe/SSE2";
  RunRecord c = SampleRun("00000000-0000-4000-8000-000000000003", "2024-05-02T08:00:00Z");
  c.adapter.description = "100%_special";
  const std::int64_t ia = store->Add(a), ib = store->Add(b), ic = store->Add(c);
  const auto ids = [&](const ListFilter& filter) {
    std::vector<std::int64_t> out;
    for (const RunListing& listing : store->List(filter)) out.push_back(listing.id);
    return out;
  };
  EXPECT_EQ(ids({}), (std::vector<std::int64_t>{ib, ic, ia}));
  EXPECT_EQ(ids({"geforce", "", "", 0}), (std::vector<std::int64_t>{ib}));
  EXPECT_EQ(ids({"PCIE", "", "", 0}), (std::vector<std::int64_t>{ib}));   // the renderer matches too
  EXPECT_EQ(ids({"100%_", "", "", 0}), (std::vector<std::int64_t>{ic}));  // % and _ are plain text
  EXPECT_EQ(ids({"0%x", "", "", 0}), (std::vector<std::int64_t>{}));
  EXPECT_EQ(ids({"", "2024-05-02", "", 0}), (std::vector<std::int64_t>{ib, ic}));
  EXPECT_EQ(ids({"", "", "2024-05-01", 0}), (std::vector<std::int64_t>{ia}));  // the whole last day
  EXPECT_EQ(ids({"", "2024-05-02", "2024-05-02", 0}), (std::vector<std::int64_t>{ic}));
  EXPECT_EQ(ids({"", "", "", 2}), (std::vector<std::int64_t>{ib, ic}));
  const RunListing listing = store->List({"geforce", "", "", 0}).at(0);
  EXPECT_EQ(listing.startedUtc, "2024-05-03T00:00:00Z");
  EXPECT_EQ(listing.renderer, "NVIDIA GeForce GTX 1080/PCIe/SSE2");
  EXPECT_EQ(listing.mode, "1024x768 X8R8G8B8/D24S8 @85Hz");
  EXPECT_EQ(listing.runs, 3u);
  EXPECT_EQ(listing.summary, "1 measured, 1 failed, 1 not run");
}

// The first schema as the first release wrote it, with one run in it.
constexpr const char* kFirstSchema = R"(
  CREATE TABLE rastro_schema (version INTEGER NOT NULL);
  INSERT INTO rastro_schema VALUES (1);
  CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL UNIQUE, program_version TEXT NOT NULL,
    started_utc TEXT NOT NULL, adapter_index INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    refresh_rate INTEGER NOT NULL, back_buffer_format TEXT NOT NULL, depth_format TEXT NOT NULL, seconds REAL NOT NULL,
    runs INTEGER NOT NULL, adapter_description TEXT NOT NULL, driver TEXT NOT NULL, driver_version TEXT NOT NULL,
    vendor_id INTEGER NOT NULL, device_id INTEGER NOT NULL, gl_vendor TEXT NOT NULL, gl_renderer TEXT NOT NULL,
    gl_version TEXT NOT NULL, cpu_model TEXT NOT NULL, cores INTEGER NOT NULL, memory_bytes INTEGER NOT NULL,
    kernel TEXT NOT NULL, distribution TEXT NOT NULL, data_directory TEXT NOT NULL, summary TEXT NOT NULL);
  CREATE TABLE tests (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, position INTEGER NOT NULL,
    name TEXT NOT NULL, pixel_factor INTEGER NOT NULL, status TEXT NOT NULL, failure_reason TEXT NOT NULL,
    PRIMARY KEY (run_id, position));
  CREATE TABLE passes (run_id INTEGER NOT NULL, position INTEGER NOT NULL, pass INTEGER NOT NULL, rate REAL NOT NULL,
    frame_rates BLOB NOT NULL, PRIMARY KEY (run_id, position, pass),
    FOREIGN KEY (run_id, position) REFERENCES tests(run_id, position) ON DELETE CASCADE);
  INSERT INTO runs VALUES (7, '11111111-2222-4333-8444-555555555555', '0.0.9', '2023-01-02T03:04:05Z', 0, 640, 480,
    60, 'R5G6B5', 'D16', 5.0, 1, 'Old Adapter', 'OpenGL', '1.2.3.4', 4318, 7298, 'V', 'R', '3.3', 'CPU', 4,
    1073741824, '5.10', 'Debian 11', '/data', '1 measured');
  INSERT INTO tests VALUES (7, 0, 'FFP - Pure fillrate', 32, 'measured', '');
  INSERT INTO passes VALUES (7, 0, 0, 250.5, X'000000000000F03F0000000000000040');
)";

TEST_F(SqliteStoreTest, FirstSchemaIsMigratedWithItsRunsKept) {
  Sql(StorePath(), kFirstSchema);
  const std::unique_ptr<ResultStore> store = OpenStore(StorePath());
  EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
  const std::optional<RunRecord> old = store->Get(7);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->uuid, "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(old->adapter.vendorId, 4318u);
  ASSERT_EQ(old->tests.size(), 1u);
  EXPECT_EQ(old->tests[0].passRates, std::vector<double>{250.5});
  EXPECT_EQ(old->tests[0].frameRates, (std::vector<std::vector<double>>{{1.0, 2.0}}));  // little-endian 1.0, 2.0
  // What the later schema added works on the migrated store.
  store->MarkNotSent(7, "postgresql://lab/results", "refused");
  ASSERT_EQ(store->NotSent().size(), 1u);
  EXPECT_EQ(store->NotSent()[0].destination, "postgresql://lab/results");
  EXPECT_EQ(store->Add(SampleRun()), 8);
}

TEST_F(SqliteStoreTest, StoresThatAreNotOursOrNewerAreRefusedUntouched) {
  struct Case {
    const char* what;
    std::string sql;
    std::string message;
  };
  const Case cases[] = {
      {"newer", "CREATE TABLE rastro_schema (version INTEGER); INSERT INTO rastro_schema VALUES (99);",
       "made by a newer Rastrometer (schema version 99; this one knows up to 2)"},
      {"foreign", "CREATE TABLE photos (id INTEGER);", "holds other tables and no Rastrometer schema"},
  };
  for (const Case& c : cases) {
    const std::string path = StorePath(std::string(c.what) + ".db");
    Sql(path, c.sql);
    const std::string before = ReadFile(path);
    try {
      OpenStore(path);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(path), before) << c.what;
  }
}

TEST_F(SqliteStoreTest, TwoWritersAtOnceBothLand) {
  OpenStore(StorePath());  // both writers find the schema made
  constexpr int kRunsEach = 25;
  const auto writer = [&](int which, std::vector<std::int64_t>& ids) {
    const std::unique_ptr<ResultStore> store = OpenStore(StorePath());
    for (int i = 0; i < kRunsEach; ++i) ids.push_back(store->Add(SampleRun(NewUuid())));
    (void)which;
  };
  std::vector<std::int64_t> first, second;
  std::thread one(writer, 1, std::ref(first));
  std::thread two(writer, 2, std::ref(second));
  one.join();
  two.join();
  EXPECT_EQ(first.size() + second.size(), 2u * kRunsEach);
  EXPECT_EQ(OpenStore(StorePath())->List({}).size(), 2u * kRunsEach);
}

TEST_F(SqliteStoreTest, TwoProcessesCreatingOneStoreAtOnceBothLand) {
  const std::string path = StorePath();
  const auto record = [&] {
    try {
      for (int i = 0; i < 10; ++i) OpenStore(path)->Add(SampleRun(NewUuid()));
      return 0;
    } catch (const StoreError&) {
      return 1;
    }
  };
  const pid_t child = fork();
  if (child == 0) _exit(record());
  const int mine = record();
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(mine, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(OpenStore(path)->List({}).size(), 20u);
}

// A store that cannot take the run: the error names the store and the cause, nothing already
// there is lost, and the run is kept in the local store marked not sent.
TEST_F(SqliteStoreTest, UnwritableStoresFailClearlyAndTheRunIsKeptNotSent) {
  const std::string local = StorePath("local.db");
  struct Case {
    const char* what;
    std::function<std::string(const std::string& path)> prepare;  // returns the store to record into
    std::string cause;
    bool asOtherUser = false;
  };
  const std::vector<Case> cases{
      {"corrupt file",
       [&](const std::string& path) {
         // A store overwritten with garbage, its log gone with it.
         OpenStore(path)->Add(SampleRun("aaaaaaaa-0000-4000-8000-000000000000"));
         const auto size = std::filesystem::file_size(path);
         std::filesystem::remove(path + "-wal");
         std::filesystem::remove(path + "-shm");
         scratch.Write(std::filesystem::path(path).filename().string(), std::string(size, static_cast<char>(0xA5)));
         return path;
       },
       "file is not a database"},
      {"locked by another writer",
       [&](const std::string& path) {
         OpenStore(path);
         return path;
       },
       "database is locked"},
      {"read-only file",
       [&](const std::string& path) {
         OpenStore(path);
         std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
         std::filesystem::permissions(scratch.Path(), std::filesystem::perms::all);
         return path;
       },
       "readonly", true},
      {"not a place for a file", [&](const std::string&) { return std::string("/proc/version/results.db"); },
       "unable to open database file"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string path = StorePath("store" + std::to_string(++number) + ".db");
    const std::string target = c.prepare(path);
    sqlite3* holder = nullptr;
    if (std::string(c.what).starts_with("locked")) {
      ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const RunRecord run = SampleRun(NewUuid());
    // A run made by another user keeps it in that user's own local store.
    const std::string caseLocal = c.asOtherUser && geteuid() == 0 ? StorePath("local-other.db") : local;
    const auto keep = [&] {
      const KeepingOutcome outcome = KeepRun(run, {target, caseLocal, SpoolDirectoryFor(caseLocal), 100});
      const bool said = outcome.message.find(c.cause) != std::string::npos &&
                        outcome.message.find("marked not sent") != std::string::npos;
      if (!said) std::fprintf(stderr, "%s: %s", c.what, outcome.message.c_str());
      return !outcome.stored && outcome.kept && said ? 0 : 1;
    };
    if (c.asOtherUser && geteuid() == 0) {
      // Root writes through file permissions; the run is made by an ordinary user instead.
      std::filesystem::permissions(scratch.Path(), std::filesystem::perms::all);
      EXPECT_EQ(InChild([&] { return setgid(65534) == 0 && setuid(65534) == 0 ? keep() : 3; }), 0) << c.what;
    } else {
      EXPECT_EQ(keep(), 0) << c.what;
    }
    if (holder) {
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    }
    const std::unique_ptr<ResultStore> kept = OpenStore(caseLocal);
    const std::vector<NotSentRun> marks = kept->NotSent();
    ASSERT_FALSE(marks.empty()) << c.what;
    EXPECT_EQ(marks.back().destination, target) << c.what;
    EXPECT_EQ(kept->Get(marks.back().id)->uuid, run.uuid) << c.what;
  }
}

TEST_F(SqliteStoreTest, FullDiskFailsTheWriteAndKeepsWhatWasThere) {
  const std::string path = StorePath();
  const RunRecord first = SampleRun(NewUuid());
  OpenStore(path)->Add(first);
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
  RunRecord big = SampleRun(NewUuid());
  big.tests[0].frameRates[0].assign(200000, 1.5);  // 1.6 MB of frame rates
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead of ending the process
    const rlimit limit{size + 64 * 1024, size + 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    try {
      OpenStore(path)->Add(big);
      return 1;
    } catch (const StoreError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return std::string(error.what()).find("disk I/O error (") != std::string::npos ? 0 : 2;
    }
  });
  EXPECT_EQ(status, 0);
  const std::unique_ptr<ResultStore> store = OpenStore(path);
  ASSERT_EQ(store->List({}).size(), 1u);
  EXPECT_EQ(store->Get(store->List({})[0].id)->uuid, first.uuid);
}

TEST_F(SqliteStoreTest, RunsThatReachedNoStoreAreSpooledAndPushedLater) {
  // Neither the store asked for nor the local one can be written: the run waits as a file.
  const std::string blocked = "/proc/version/results.db";
  const std::string spool = (scratch.Path() / "not-sent").string();
  const RunRecord run = SampleRun(NewUuid());
  const KeepingOutcome outcome = KeepRun(run, {blocked, blocked, spool, 100});
  EXPECT_FALSE(outcome.stored);
  EXPECT_TRUE(outcome.kept);
  EXPECT_NE(outcome.message.find(spool + "/" + run.uuid + ".json"), std::string::npos) << outcome.message;

  const std::string target = StorePath("later.db");
  const PushOutcome pushed = PushNotSent(StorePath("absent.db"), spool, target);
  EXPECT_EQ(pushed.sent, 1) << pushed.message;
  EXPECT_EQ(pushed.failed, 0) << pushed.message;
  EXPECT_TRUE(std::filesystem::is_empty(spool));
  const std::unique_ptr<ResultStore> store = OpenStore(target);
  ASSERT_EQ(store->List({}).size(), 1u);
  RunRecord expected = run;
  expected.id = store->List({})[0].id;
  EXPECT_EQ(store->Get(expected.id), expected);
}

TEST(StoreLocationTest, DefaultStoreFollowsTheBaseDirectoryRules) {
  EXPECT_EQ(DefaultStorePath("/x/data", "/home/u"), "/x/data/rastrometer/results.db");
  EXPECT_EQ(DefaultStorePath(nullptr, "/home/u"), "/home/u/.local/share/rastrometer/results.db");
  EXPECT_EQ(DefaultStorePath("", "/home/u"), "/home/u/.local/share/rastrometer/results.db");
  EXPECT_EQ(DefaultStorePath("relative", "/home/u"), "/home/u/.local/share/rastrometer/results.db");
  EXPECT_EQ(DefaultStorePath(nullptr, nullptr), "");
  EXPECT_TRUE(IsServerLocation("postgresql://lab/results"));
  EXPECT_TRUE(IsServerLocation("postgres://lab/results"));
  EXPECT_FALSE(IsServerLocation("postgresql.db"));
  EXPECT_EQ(RedactedUrl("postgresql://ann:s3cret@lab:5432/results"), "postgresql://ann:***@lab:5432/results");
  EXPECT_EQ(RedactedUrl("postgresql:///results?host=/tmp&password=s3cret&user=ann"),
            "postgresql:///results?host=/tmp&password=***&user=ann");
}

}  // namespace
}  // namespace rastro::testing
