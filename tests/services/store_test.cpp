/*
 * Exercises the store service and the key-value store beneath it. These load a JSON object file
 * from the data folder into memory, read and change it through routed calls addressed by resource
 * id, and save it back. The fixture routes calls to a service over a temporary data folder, using
 * a file system that can be made to fail at reading, writing or renaming. start_service builds a
 * fresh service over the same folder to stand for a relaunch. Most checks concern the file on
 * disk: saves go through a temporary file, unreadable content is set aside, and queued saves are
 * written at the end.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>

#include "bridge/resource_table.hpp"
#include "faulty_file_system.hpp"
#include "services/key_value_store.hpp"
#include "services/store_service.hpp"
#include "test_support.hpp"

namespace quorvil::testing {
namespace {

using services::StoreService;

class StoreServiceTest : public ::testing::Test {
 protected:
  StoreServiceTest() { start_service(); }

  // A fresh service over the same folder, as after a relaunch.
  void start_service() {
    // The data folder comes from a closure, and the same resource table and runtime carry over
    // into each new service.
    service = std::make_shared<StoreService>(resources, runtime, [this] { return data; }, files, diagnostics);
    router = bridge::Router();
    // The routing closure holds its own reference to the service it was built with.
    router.add_plugin("store", [svc = service](bridge::Invocation call) { svc->handle(std::move(call)); });
  }

  // Runs the runtime's queued work after routing, so file work done off the call has finished and
  // the answer is in. An unanswered call fails the test.
  Answer run(const std::string& op, Json args = Json::object()) {
    Answer answer = call(router, "plugin:store|" + op, std::move(args));
    runtime.run_all();
    EXPECT_TRUE(answer.answered()) << op;
    return answer;
  }

  // Returns the store's resource id, or 0 after a failed load, so the test goes on and reports the
  // error.
  std::uint32_t load(const std::string& name = "settings.json", Json options = nullptr) {
    Json args = {{"path", name}};
    if (!options.is_null()) args["options"] = options;
    Answer answer = run("load", args);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? answer.value().get<std::uint32_t>() : 0;
  }

  // Returns the names sorted, so checks for leftover temporary or set-aside files don't depend on
  // directory order.
  std::vector<std::filesystem::path> files_in_data() {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(data)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TemporaryFolder folder;
  std::filesystem::path data = folder.path() / "share" / "com.quorvil.app";
  FaultyFileSystem files;
  std::ostringstream diagnostics;
  ManualRuntime runtime;
  bridge::ResourceTable resources;
  bridge::Router router;
  std::shared_ptr<StoreService> service;
};

TEST_F(StoreServiceTest, SavedValuesComeBackAfterARelaunchInMemberOrder) {
  auto rid = load();
  // A missing key reads as [value, exists], here null and false.
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "water_interval"}}).value(), Json::parse("[null, false]"));
  run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 45}});
  run("set", {{"rid", rid}, {"key", "quiet_hours_start"}, {"value", "22:30"}});
  run("set", {{"rid", rid}, {"key", "onboarding_completed"}, {"value", true}});
  run("set", {{"rid", rid}, {"key", "user_feedback"}, {"value", Json::parse(R"([{"rating":5}])")}});
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json")) << "set must not write the file";

  Answer saved = run("save", {{"rid", rid}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Saving writes two-space indented JSON with a final newline and keeps keys in the order they
  // were first set.
  EXPECT_EQ(read_text(data / "settings.json"),
            "{\n"
            "  \"water_interval\": 45,\n"
            "  \"quiet_hours_start\": \"22:30\",\n"
            "  \"onboarding_completed\": true,\n"
            "  \"user_feedback\": [\n"
            "    {\n"
            "      \"rating\": 5\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(files_in_data(), std::vector<std::filesystem::path>{"settings.json"}) << "no temporary file left";

  // After the relaunch the file is read again, and the keys come back in the saved order.
  start_service();
  auto again = load();
  EXPECT_EQ(run("get", {{"rid", again}, {"key", "water_interval"}}).value(), Json::parse("[45, true]"));
  EXPECT_EQ(run("keys", {{"rid", again}}).value(),
            Json::parse(R"(["water_interval","quiet_hours_start","onboarding_completed","user_feedback"])"));
}

TEST_F(StoreServiceTest, OperationsOnTheInMemoryObject) {
  // The defaults seed the in-memory object when the file is missing, so theme and size exist
  // before any set.
  auto rid = load("prefs.json", {{"defaults", {{"theme", "dark"}, {"size", 2}}}});
  auto op = [&](const std::string& name, Json extra = Json::object()) {
    extra["rid"] = rid;
    return run(name, extra).value();
  };
  EXPECT_EQ(op("get", {{"key", "theme"}}), Json::parse(R"(["dark", true])"));
  op("set", {{"key", "volume"}, {"value", nullptr}});
  EXPECT_EQ(op("get", {{"key", "volume"}}), Json::parse("[null, true]")) << "a stored null still exists";
  EXPECT_EQ(op("has", {{"key", "volume"}}), true);
  // Three keys: the two defaults plus volume, whose null value still counts. values and entries
  // follow the same order.
  EXPECT_EQ(op("length"), 3);
  EXPECT_EQ(op("values"), Json::parse(R"(["dark", 2, null])"));
  EXPECT_EQ(op("entries"), Json::parse(R"([["theme","dark"],["size",2],["volume",null]])"));
  // delete reports whether the key was there: true the first time, false once it is gone.
  EXPECT_EQ(op("delete", {{"key", "volume"}}), true);
  EXPECT_EQ(op("delete", {{"key", "volume"}}), false);
  op("set", {{"key", "theme"}, {"value", "light"}});
  // reset puts back exactly the defaults, dropping the later key and undoing the changed theme;
  // clear then leaves nothing.
  op("reset");
  EXPECT_EQ(op("entries"), Json::parse(R"([["theme","dark"],["size",2]])")) << "reset restores the defaults";
  op("clear");
  EXPECT_EQ(op("length"), 0);
  EXPECT_EQ(op("keys"), Json::array());
}

TEST_F(StoreServiceTest, ReloadDropsUnsavedChanges) {
  auto rid = load();
  run("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  run("save", {{"rid", rid}});
  run("set", {{"rid", rid}, {"key", "a"}, {"value", 2}});
  // reload reads the file again, so the saved 1 replaces the unsaved 2.
  ASSERT_TRUE(run("reload", {{"rid", rid}}).ok());
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "a"}}).value(), Json::parse("[1, true]"));
}

TEST_F(StoreServiceTest, OneHandlePerFileUntilItIsClosed) {
  // get_store answers null until a load. Loading the same name again hands back the same id, and
  // another name gets a different id.
  EXPECT_TRUE(run("get_store", {{"path", "settings.json"}}).value().is_null());
  auto rid = load();
  EXPECT_EQ(load(), rid);
  EXPECT_EQ(run("get_store", {{"path", "settings.json"}}).value(), rid);
  EXPECT_NE(load("other.json"), rid);

  // Closing the handle releases the id: get_store is null again, the old id no longer works and
  // the next load gets a new id.
  resources.close(rid);
  EXPECT_TRUE(run("get_store", {{"path", "settings.json"}}).value().is_null());
  EXPECT_NE(run("get", {{"rid", rid}, {"key", "a"}}).error(), "");
  EXPECT_NE(load(), rid);
}

TEST_F(StoreServiceTest, TheBackEndAndPagesShareOneStoreOfAFile) {
  std::filesystem::create_directories(data);
  write_text(data / "settings.json", R"({"water_interval":45})");
  // open, called from the back end, returns a pointer to the store object itself, with the file's
  // value already loaded.
  auto held = service->open("settings.json");
  EXPECT_EQ(held->get("water_interval"), Json(45));

  // A page's load gets the same store: what either side sets, the other reads.
  auto rid = load();
  ASSERT_TRUE(run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 20}}).ok());
  EXPECT_EQ(held->get("water_interval"), Json(20));
  held->set("last_update_check", 5);
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "last_update_check"}}).value(), Json::array({5, true}));

  // Still one copy after the page closes its handle and loads again, unsaved changes and all.
  resources.close(rid);
  auto again = load();
  EXPECT_EQ(run("get", {{"rid", again}, {"key", "water_interval"}}).value(), Json::array({20, true}));
  EXPECT_EQ(service->open("settings.json"), held);
  // open throws rather than answering when the name would leave the data folder.
  EXPECT_THROW(service->open("../x.json"), std::runtime_error);
}

TEST_F(StoreServiceTest, BadCallsAreRejectedClearly) {
  auto rid = load();
  // A live id in the shared table that holds something other than a store must be rejected like an
  // unknown id.
  auto other = resources.add(std::make_shared<int>(7));  // some other service's handle
  struct Case {
    std::string op;
    Json args;
    std::string error;
  };
  // Each row is one bad call and its exact error. The rows cover unknown or foreign ids, ids that
  // are not non-negative numbers, missing or non-string arguments, unsupported or malformed load
  // options, and the unsupported close.
  std::vector<Case> cases = {
      {"get", {{"rid", 999}, {"key", "a"}}, "no store is open with rid 999"},
      {"get", {{"rid", other}, {"key", "a"}}, "no store is open with rid " + std::to_string(other)},
      {"get", {{"rid", "1"}, {"key", "a"}}, "invalid argument rid: expected a resource id"},
      {"get", {{"rid", -1}, {"key", "a"}}, "invalid argument rid: expected a resource id"},
      {"get", {{"rid", rid}}, "missing required argument key"},
      {"set", {{"rid", rid}, {"key", "a"}}, "missing required argument value"},
      {"set", {{"rid", rid}, {"key", 5}, {"value", 1}}, "invalid argument key: expected a string"},
      {"load", {{"path", "s.json"}, {"options", {{"serializeFnName", "x"}}}},
       "store option serializeFnName is not supported"},
      {"load", {{"path", "s.json"}, {"options", {{"defaults", 3}}}}, "store option defaults must be an object"},
      {"close", {{"rid", rid}}, "plugin:store|close is not supported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.op, c.args).error(), c.error) << c.op << " " << c.args.dump();
  }
}

TEST_F(StoreServiceTest, NamesThatWouldLeaveTheDataDirectoryAreRejected) {
  // These are rejected by both load and get_store: parent references, absolute paths, any
  // separator including a backslash, a name with an embedded NUL (built with its length so the NUL
  // survives), and the empty, . and .. names.
  for (std::string name : std::vector<std::string>{"../x", "../../etc/passwd", "/etc/passwd", "a/b.json", "..", ".",
                                                  "", "a\\b.json", std::string("a\0b", 3)}) {
    Answer answer = run("load", {{"path", name}});
    EXPECT_FALSE(answer.ok()) << name;
    EXPECT_FALSE(run("get_store", {{"path", name}}).ok()) << name;
  }
  // A rejected load must not create anything outside the data folder.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "share" / "x"));
  // Names that only look unusual still load: a leading dot, a space, and ..json, which is not the
  // parent name.
  for (std::string name : {"settings.json", ".hidden", "with space.json", "..json"}) {
    EXPECT_TRUE(run("load", {{"path", name}}).ok()) << name;
  }
}

TEST_F(StoreServiceTest, AFailedSaveLeavesTheOldFileWhole) {
  auto rid = load();
  run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 30}});
  // The first save writes 30; the 90 set afterwards stays only in memory while the saves below
  // fail.
  ASSERT_TRUE(run("save", {{"rid", rid}}).ok());
  const std::string old_file = read_text(data / "settings.json");
  run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 90}});

  struct Case {
    FaultyFileSystem::Fault fault;
    std::errc error;
    std::string expected;
  };
  // A save that fails at the write or at the rename reports which step failed along with the
  // system error's message. The old file keeps its content and the temporary file is removed.
  for (const auto& c : {Case{FaultyFileSystem::Fault::write, std::errc::no_space_on_device, "cannot write"},
                        Case{FaultyFileSystem::Fault::rename, std::errc::permission_denied, "cannot rename"}}) {
    files.fault = c.fault;
    files.error = c.error;
    Answer answer = run("save", {{"rid", rid}});
    EXPECT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find(c.expected), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find(std::make_error_code(c.error).message()), std::string::npos) << answer.error();
    EXPECT_EQ(read_text(data / "settings.json"), old_file);
    EXPECT_EQ(files_in_data(), std::vector<std::filesystem::path>{"settings.json"}) << "temporary file removed";
  }

  files.fault = FaultyFileSystem::Fault::none;
  ASSERT_TRUE(run("save", {{"rid", rid}}).ok()) << "the change is still in memory and saves later";
  EXPECT_EQ(Json::parse(read_text(data / "settings.json"))["water_interval"], 90);
}

TEST_F(StoreServiceTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
  // Each sample either fails to parse or is not a JSON object, and each is treated as corrupt.
  for (std::string corrupt : {"{\"water_interval\": 45,", "[1, 2]", "", "\"text\"", "{\"a\": \"\xff\"}"}) {
    SCOPED_TRACE(corrupt);
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    write_text(data / "settings.json", corrupt);
    // Cleared for each case, so exactly one diagnostic line naming the set-aside file can be
    // counted.
    diagnostics.str("");
    // A fresh service, so no store from the previous case is reused.
    start_service();

    auto rid = load();
    EXPECT_EQ(run("length", {{"rid", rid}}).value(), 0);
    auto names = files_in_data();
    ASSERT_EQ(names.size(), 1u);
    // The corrupt file is renamed, not deleted: only the set-aside copy remains, and there is no
    // settings.json until a save.
    EXPECT_TRUE(names[0].string().starts_with("settings.json.corrupt-")) << names[0];
    EXPECT_EQ(read_text(data / names[0]), corrupt) << "the unreadable content is kept whole";
    std::string line = diagnostics.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find(names[0].string()), std::string::npos) << line;

    run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 60}});
    // The save writes a new settings.json beside the set-aside copy.
    ASSERT_TRUE(run("save", {{"rid", rid}}).ok());
    EXPECT_EQ(read_text(data / names[0]), corrupt) << "saving never touches the set-aside file";
  }
}

TEST_F(StoreServiceTest, AFileThatCannotBeReadIsLeftAloneAndLoadFails) {
  std::filesystem::create_directories(data);
  write_text(data / "settings.json", "{\"a\": 1}");
  // A read error differs from corrupt content: the load fails, and the file is neither rewritten
  // nor renamed aside.
  files.fault = FaultyFileSystem::Fault::read;
  files.error = std::errc::permission_denied;
  Answer answer = run("load", {{"path", "settings.json"}});
  EXPECT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("cannot read"), std::string::npos) << answer.error();
  EXPECT_EQ(read_text(data / "settings.json"), "{\"a\": 1}");
  EXPECT_EQ(files.renames, 0);
}

TEST_F(StoreServiceTest, AutoSaveWritesAfterTheDelay) {
  // autoSave gives the delay in milliseconds between a change and the store writing itself.
  auto rid = load("settings.json", {{"autoSave", 200}});
  run("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  run("set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  // Time is advanced by hand. At 199 ms nothing is written; at 200 the one pending save writes
  // both keys, counted as a single rename.
  runtime.advance(std::chrono::milliseconds(199));
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
  runtime.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(Json::parse(read_text(data / "settings.json")), Json::parse(R"({"a":1,"b":2})"));
  EXPECT_EQ(files.renames, 1) << "two quick changes, one write";
}

TEST_F(StoreServiceTest, AFileTooDeepOrTooLargeIsSetAsideLikeACorruptOne) {
  // A value nested ~120 KB deep once crashed every start (recursive copy and dump).
  std::string deep = "{\"water_interval\": 45, \"x\": " + std::string(60000, '[') + std::string(60000, ']') + "}";
  // A max_bytes string plus the surrounding object makes the file larger than the store accepts.
  std::string large = "{\"water_interval\": 45, \"pad\": \"" + std::string(services::kStoreLimits.max_bytes, 'a') +
                      "\"}";
  for (const std::string* content : {&deep, &large}) {
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    write_text(data / "settings.json", *content);
    write_text(data / "other.json", "{\"kept\": true}");
    start_service();

    // Either file is set aside as corrupt and the store starts on its defaults, while the
    // unrelated other.json is left as it was.
    auto rid = load("settings.json", {{"defaults", {{"stand_interval", 60}}}});
    EXPECT_EQ(run("entries", {{"rid", rid}}).value(), Json::parse(R"([["stand_interval", 60]])"))
        << "the store starts on its defaults";
    auto names = files_in_data();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "other.json");
    EXPECT_TRUE(names[1].string().starts_with("settings.json.corrupt-")) << names[1];
    EXPECT_EQ(read_text(data / names[1]).size(), content->size()) << "the set-aside content is kept whole";
    EXPECT_EQ(read_text(data / "other.json"), "{\"kept\": true}");
  }
}

TEST_F(StoreServiceTest, ValuesTooDeepForTheFileAreRefusedBeforeAnythingKeepsThem) {
  auto rid = load();
  Json deep = Json::array();
  Json* innermost = &deep;
  // Worked through with max_depth 5: the loop runs for levels 2, 3 and 4, adding three arrays
  // inside the outer one. That gives four levels, and the store's object makes five.
  for (std::size_t level = 2; level < services::kStoreLimits.max_depth; ++level) {
    innermost->push_back(Json::array());
    innermost = &innermost->back();
  }
  // Nesting kStoreLimits.max_depth - 1 levels fits inside the store's object.
  EXPECT_TRUE(run("set", {{"rid", rid}, {"key", "fits"}, {"value", deep}}).ok());
  // One more level makes the value too deep for the file, so set refuses it and the store never
  // holds it.
  innermost->push_back(Json::array());
  Answer refused = run("set", {{"rid", rid}, {"key", "deep"}, {"value", deep}});
  EXPECT_NE(refused.error().find("cannot store `deep`"), std::string::npos) << refused.error();
  EXPECT_EQ(run("has", {{"rid", rid}, {"key", "deep"}}).value(), false);
  // Defaults holding the same too-deep value make the load fail.
  EXPECT_FALSE(run("load", {{"path", "x.json"}, {"options", {{"defaults", {{"deep", deep}}}}}}).ok());
  ASSERT_TRUE(run("save", {{"rid", rid}}).ok());
  start_service();
  // After saving and relaunching, only the value that fit is in the file.
  EXPECT_EQ(run("keys", {{"rid", load()}}).value(), Json::parse(R"(["fits"])"));
}

TEST_F(StoreServiceTest, QueuedSavesAreWrittenWhenTheAppEnds) {
  auto rid = load();
  auto automatic = load("auto.json", {{"autoSave", 500}});
  auto untouched = load("untouched.json");
  (void)untouched;
  // The page set and asked to save; the runtime stops before the save runs.
  call(router, "plugin:store|set", {{"rid", rid}, {"key", "water_interval"}, {"value", 45}});
  Answer pending = call(router, "plugin:store|save", {{"rid", rid}});
  call(router, "plugin:store|set", {{"rid", automatic}, {"key", "a"}, {"value", 1}});
  EXPECT_FALSE(pending.answered());
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));

  // Writes every store that has a save asked for and counts them. That is settings.json for its
  // explicit save and auto.json for its pending autosave, so 2.
  EXPECT_EQ(service->write_queued_saves(), 2u);
  EXPECT_EQ(read_text(data / "settings.json"), "{\n  \"water_interval\": 45\n}\n");
  EXPECT_EQ(Json::parse(read_text(data / "auto.json")), Json::parse(R"({"a":1})"));
  EXPECT_FALSE(std::filesystem::exists(data / "untouched.json")) << "only stores with a save asked for are written";
  EXPECT_EQ(service->write_queued_saves(), 0u) << "nothing is queued any more";
}

TEST_F(StoreServiceTest, ASaveTooLargeToReadBackIsRefusedAndTheFileKept) {
  services::StoreOptions options;
  // The first limit is the file's byte limit, as the 64 in the error shows.
  options.limits = {64, 8};
  services::KeyValueStore store(files, data / "small.json", options, diagnostics);
  // Loading a missing file is not an error; load and save return a message only on failure.
  ASSERT_FALSE(store.load());
  store.set("a", 1);
  ASSERT_FALSE(store.save());
  const std::string saved = read_text(data / "small.json");
  // The 100-character value pushes the content past 64 bytes. The save is therefore refused before
  // anything is written, and the file keeps its earlier content.
  store.set("b", std::string(100, 'x'));
  auto error = store.save();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("more than the 64"), std::string::npos) << *error;
  EXPECT_EQ(read_text(data / "small.json"), saved);
}

TEST_F(StoreServiceTest, TemporaryFilesOfKilledSavesGoWhenTheStoreNextLoads) {
  std::filesystem::create_directories(data);
  const std::string dead = "999999999";  // above any pid the kernel hands out
  const std::string own = std::to_string(::getpid());
  const std::string live = std::to_string(::getppid());
  // Temporary files are named <store file>.tmp-<pid>-<number>. On load, only this store's files
  // whose process no longer runs are removed.
  std::vector<std::string> stale = {"settings.json.tmp-" + dead + "-0", "settings.json.tmp-" + dead + "-17"};
  std::vector<std::string> kept = {"settings.json.tmp-" + own + "-3",   // a save of this process may be running
                                   "settings.json.tmp-" + live + "-0",  // and one of another running process
                                   "other.json.tmp-" + dead + "-0",     // another store's, cleaned when it loads
                                   "settings.json.tmp-" + dead,         // not a name a save writes
                                   "settings.json.tmp--0", "settings.json.tmp-12x-0", "settings.json.tmp-0-0"};
  // The stale files hold cut-off JSON, but settings.json itself is the file read, as the get below
  // shows.
  for (const auto& name : stale) write_text(data / name, "{\"half\": ");
  for (const auto& name : kept) write_text(data / name, "x");
  write_text(data / "settings.json", "{\"a\": 1}");

  auto rid = load();
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "a"}}).value(), Json::parse("[1, true]"));
  std::vector<std::filesystem::path> expected = {"settings.json"};
  for (const auto& name : kept) expected.emplace_back(name);
  std::sort(expected.begin(), expected.end());
  // The only change on disk is that the two stale files are gone.
  EXPECT_EQ(files_in_data(), expected);
}

// Loading is linear in the file's keys: a file with 8 times the keys costs
// about 8 times the processor time, not 64 (the quadratic parse took 56 s for
// 160,000). Processor time rather than elapsed time, so other programs on the
// machine do not count; each size takes its cheapest of three runs, and the
// bound leaves room for cache effects.
double processor_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(StoreScaling, LoadingIsLinearInTheNumberOfKeys) {
  TemporaryFolder folder;
  // Builds an object whose members k0 through k(keys-1) each map to their index, then returns the
  // cheapest of three load times.
  auto seconds_to_load = [&](std::size_t keys) {
    std::string text = "{";
    // The first member has no leading comma: for 2 keys the text is {"k0":0,"k1":1}.
    for (std::size_t i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    write_text(folder.path() / "settings.json", text);
    std::ostringstream diagnostics;
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
      // A new store for each attempt, so every timing covers a full load of the file.
      services::KeyValueStore store(services::system_file_system(), folder.path() / "settings.json", {}, diagnostics);
      double start = processor_seconds();
      EXPECT_FALSE(store.load());
      best = std::min(best, processor_seconds() - start);
      EXPECT_EQ(store.length(), keys);
    }
    return best;
  };
  // The larger run has eight times the keys. Linear loading costs about 8 times as much, and the
  // allowed 40 is still well under the 64 that the quadratic case would take.
  double small = seconds_to_load(20000);
  double large = seconds_to_load(160000);
  // Eight times the keys: linear is 8 times the time, a lookup per key that
  // walks the keys 64 times. The margin is for a busy machine's noise.
  EXPECT_LT(large, 40 * small) << "20,000 keys: " << small << " s, 160,000 keys: " << large << " s";
}

TEST(CorruptFileName, CarriesTheUtcTime) {
  auto when = std::chrono::system_clock::from_time_t(1748779200);  // 2025-06-01 12:00:00 UTC
  // The name is the file name, then .corrupt-, then the time written as year, month and day, T,
  // hours, minutes and seconds, then Z.
  EXPECT_EQ(services::corrupt_file_name("settings.json", when), "settings.json.corrupt-20250601T120000Z");
}

// A new process (the probe program) sees what another process saved.
TEST(StoreRelaunch, ANewProcessSeesSavedValues) {
  TemporaryFolder folder;
  // Runs the probe program in a child whose data folder is inside the temporary folder and whose
  // standard output goes to probe.out, then returns what it printed. Exit status 127 means the
  // exec itself failed.
  auto probe = [&](std::vector<std::string> words) {
    pid_t child = fork();
    if (child == 0) {
      // Set only in the child, so the test process's environment is untouched.
      setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
      std::vector<char*> argv = {const_cast<char*>(QUORVIL_STORE_PROBE)};
      for (auto& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      std::string out = (folder.path() / "probe.out").string();
      freopen(out.c_str(), "w", stdout);
      execv(QUORVIL_STORE_PROBE, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return read_text(folder.path() / "probe.out");
  };
  // The set runs in one process and each get in another, so the value can only have come from the
  // saved file. A key that was never set prints [null,false].
  probe({"set", "water_interval", "45"});
  EXPECT_EQ(probe({"get", "water_interval"}), "[45,true]\n");
  EXPECT_EQ(probe({"get", "stand_interval"}), "[null,false]\n");
}

}  // namespace
}  // namespace quorvil::testing
