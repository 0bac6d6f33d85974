#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
    service = std::make_shared<StoreService>(resources, runtime, [this] { return data; }, files, diagnostics);
    router = bridge::Router();
    router.add_plugin("store", [svc = service](bridge::Invocation call) { svc->handle(std::move(call)); });
  }

  Answer run(const std::string& op, Json args = Json::object()) {
    Answer answer = call(router, "plugin:store|" + op, std::move(args));
    runtime.run_all();
    EXPECT_TRUE(answer.answered()) << op;
    return answer;
  }

  std::uint32_t load(const std::string& name = "settings.json", Json options = nullptr) {
    Json args = {{"path", name}};
    if (!options.is_null()) args["options"] = options;
    Answer answer = run("load", args);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? answer.value().get<std::uint32_t>() : 0;
  }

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
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "water_interval"}}).value(), Json::parse("[null, false]"));
  run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 45}});
  run("set", {{"rid", rid}, {"key", "quiet_hours_start"}, {"value", "22:30"}});
  run("set", {{"rid", rid}, {"key", "onboarding_completed"}, {"value", true}});
  run("set", {{"rid", rid}, {"key", "user_feedback"}, {"value", Json::parse(R"([{"rating":5}])")}});
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json")) << "set must not write the file";

  Answer saved = run("save", {{"rid", rid}});
  ASSERT_TRUE(saved.ok()) << saved.error();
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

  start_service();
  auto again = load();
  EXPECT_EQ(run("get", {{"rid", again}, {"key", "water_interval"}}).value(), Json::parse("[45, true]"));
  EXPECT_EQ(run("keys", {{"rid", again}}).value(),
            Json::parse(R"(["water_interval","quiet_hours_start","onboarding_completed","user_feedback"])"));
}

TEST_F(StoreServiceTest, OperationsOnTheInMemoryObject) {
  auto rid = load("prefs.json", {{"defaults", {{"theme", "dark"}, {"size", 2}}}});
  auto op = [&](const std::string& name, Json extra = Json::object()) {
    extra["rid"] = rid;
    return run(name, extra).value();
  };
  EXPECT_EQ(op("get", {{"key", "theme"}}), Json::parse(R"(["dark", true])"));
  op("set", {{"key", "volume"}, {"value", nullptr}});
  EXPECT_EQ(op("get", {{"key", "volume"}}), Json::parse("[null, true]")) << "a stored null still exists";
  EXPECT_EQ(op("has", {{"key", "volume"}}), true);
  EXPECT_EQ(op("length"), 3);
  EXPECT_EQ(op("values"), Json::parse(R"(["dark", 2, null])"));
  EXPECT_EQ(op("entries"), Json::parse(R"([["theme","dark"],["size",2],["volume",null]])"));
  EXPECT_EQ(op("delete", {{"key", "volume"}}), true);
  EXPECT_EQ(op("delete", {{"key", "volume"}}), false);
  op("set", {{"key", "theme"}, {"value", "light"}});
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
  ASSERT_TRUE(run("reload", {{"rid", rid}}).ok());
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "a"}}).value(), Json::parse("[1, true]"));
}

TEST_F(StoreServiceTest, OneHandlePerFileUntilItIsClosed) {
  EXPECT_TRUE(run("get_store", {{"path", "settings.json"}}).value().is_null());
  auto rid = load();
  EXPECT_EQ(load(), rid);
  EXPECT_EQ(run("get_store", {{"path", "settings.json"}}).value(), rid);
  EXPECT_NE(load("other.json"), rid);

  resources.close(rid);
  EXPECT_TRUE(run("get_store", {{"path", "settings.json"}}).value().is_null());
  EXPECT_NE(run("get", {{"rid", rid}, {"key", "a"}}).error(), "");
  EXPECT_NE(load(), rid);
}

TEST_F(StoreServiceTest, TheBackEndAndPagesShareOneStoreOfAFile) {
  std::filesystem::create_directories(data);
  write_text(data / "settings.json", R"({"water_interval":45})");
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
  EXPECT_THROW(service->open("../x.json"), std::runtime_error);
}

TEST_F(StoreServiceTest, BadCallsAreRejectedClearly) {
  auto rid = load();
  auto other = resources.add(std::make_shared<int>(7));  // some other service's handle
  struct Case {
    std::string op;
    Json args;
    std::string error;
  };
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
  for (std::string name : std::vector<std::string>{"../x", "../../etc/passwd", "/etc/passwd", "a/b.json", "..", ".",
                                                  "", "a\\b.json", std::string("a\0b", 3)}) {
    Answer answer = run("load", {{"path", name}});
    EXPECT_FALSE(answer.ok()) << name;
    EXPECT_FALSE(run("get_store", {{"path", name}}).ok()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "share" / "x"));
  for (std::string name : {"settings.json", ".hidden", "with space.json", "..json"}) {
    EXPECT_TRUE(run("load", {{"path", name}}).ok()) << name;
  }
}

TEST_F(StoreServiceTest, AFailedSaveLeavesTheOldFileWhole) {
  auto rid = load();
  run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 30}});
  ASSERT_TRUE(run("save", {{"rid", rid}}).ok());
  const std::string old_file = read_text(data / "settings.json");
  run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 90}});

  struct Case {
    FaultyFileSystem::Fault fault;
    std::errc error;
    std::string expected;
  };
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
  for (std::string corrupt : {"{\"water_interval\": 45,", "[1, 2]", "", "\"text\"", "{\"a\": \"\xff\"}"}) {
    SCOPED_TRACE(corrupt);
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    write_text(data / "settings.json", corrupt);
    diagnostics.str("");
    start_service();

    auto rid = load();
    EXPECT_EQ(run("length", {{"rid", rid}}).value(), 0);
    auto names = files_in_data();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].string().starts_with("settings.json.corrupt-")) << names[0];
    EXPECT_EQ(read_text(data / names[0]), corrupt) << "the unreadable content is kept whole";
    std::string line = diagnostics.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find(names[0].string()), std::string::npos) << line;

    run("set", {{"rid", rid}, {"key", "water_interval"}, {"value", 60}});
    ASSERT_TRUE(run("save", {{"rid", rid}}).ok());
    EXPECT_EQ(read_text(data / names[0]), corrupt) << "saving never touches the set-aside file";
  }
}

TEST_F(StoreServiceTest, AFileThatCannotBeReadIsLeftAloneAndLoadFails) {
  std::filesystem::create_directories(data);
  write_text(data / "settings.json", "{\"a\": 1}");
  files.fault = FaultyFileSystem::Fault::read;
  files.error = std::errc::permission_denied;
  Answer answer = run("load", {{"path", "settings.json"}});
  EXPECT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("cannot read"), std::string::npos) << answer.error();
  EXPECT_EQ(read_text(data / "settings.json"), "{\"a\": 1}");
  EXPECT_EQ(files.renames, 0);
}

TEST_F(StoreServiceTest, AutoSaveWritesAfterTheDelay) {
  auto rid = load("settings.json", {{"autoSave", 200}});
  run("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  run("set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  runtime.advance(std::chrono::milliseconds(199));
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
  runtime.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(Json::parse(read_text(data / "settings.json")), Json::parse(R"({"a":1,"b":2})"));
  EXPECT_EQ(files.renames, 1) << "two quick changes, one write";
}

TEST(CorruptFileName, CarriesTheUtcTime) {
  auto when = std::chrono::system_clock::from_time_t(1748779200);  // 2025-06-01 12:00:00 UTC
  EXPECT_EQ(services::corrupt_file_name("settings.json", when), "settings.json.corrupt-20250601T120000Z");
}

// A new process (the probe program) sees what another process saved.
TEST(StoreRelaunch, ANewProcessSeesSavedValues) {
  TemporaryFolder folder;
  auto probe = [&](std::vector<std::string> words) {
    pid_t child = fork();
    if (child == 0) {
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
  probe({"set", "water_interval", "45"});
  EXPECT_EQ(probe({"get", "water_interval"}), "[45,true]\n");
  EXPECT_EQ(probe({"get", "stand_interval"}), "[null,false]\n");
}

}  // namespace
}  // namespace quorvil::testing
