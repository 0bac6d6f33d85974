// The updater against a real HTTPS server on loopback, trusted through the
// updater's configuration with a certificate authority made for the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <numeric>
#include <optional>
#include <thread>

#include "test_support.hpp"
#include "updater/manifest.hpp"
#include "updater/updater.hpp"
#include "updater/updater_service.hpp"

extern char** environ;

namespace quorvil::updater {
namespace {

namespace fs = std::filesystem;
using test::SignatureAlgorithm;

class HttpsServer {
 public:
  explicit HttpsServer(const fs::path& dir) : dir_(dir) {
    auto ok = [](int status) {
      if (status != 0) throw std::runtime_error("openssl failed");
    };
    std::string ca_key = (dir / "ca.key").string(), ca = (dir / "ca.pem").string();
    std::string key = (dir / "server.key").string(), csr = (dir / "server.csr").string();
    test::write_text(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Makes a self-signed authority with an unencrypted P-256 key (-nodes), valid for two days.
    // The test's settings later name it as the only trusted CA.
    ok(test::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Quorvil Test CA"}));
    // Makes the server key and a signing request whose subject is the loopback address. The
    // authority then signs that request with the extension file above.
    ok(test::run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  key, "-out", csr, "-subj", "/CN=127.0.0.1"}));
    // -CAcreateserial writes a serial-number file next to the authority so that x509 can issue the
    // certificate. Any non-zero exit from these openssl steps aborts the fixture through the ok
    // lambda.
    ok(test::run({"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out",
                  (dir / "server.pem").string(), "-days", "2", "-extfile", (dir / "ext.cnf").string()}));
    // Writes an empty route table before the server process starts, so that routes.json already
    // exists when the server is launched.
    set_routes(Json::object());

    // The server writes its chosen port to the port file, and logs each request as one JSON line
    // in requests.log for requests() to read back.
    std::vector<std::string> args = {"python3", QUORVIL_TEST_HTTPS_SERVER, "--cert", (dir / "server.pem").string(),
                                     "--key", key, "--root", dir.string(), "--port-file", (dir / "port").string(),
                                     "--log", log().string()};
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must outlive the spawn call. The trailing
    // nullptr ends the list as posix_spawnp requires.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawnp looks up python3 on PATH, and environ passes the test's own environment to the
    // child.
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the test server");
    }
    // Waiting for the server to listen is start-up, not a timing check.
    for (int i = 0; i < 500 && !fs::exists(dir / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After at most 500 waits of 20 ms (about ten seconds), the port is read anyway. std::stoi
    // throws if the text holds no number, which fails the fixture.
    port_ = std::stoi(test::read_text(dir / "port"));
  }
  // SIGTERM asks the server to exit, and waitpid then reaps the child so no finished process is
  // left behind between suites.
  ~HttpsServer() {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  fs::path ca_file() const { return dir_ / "ca.pem"; }
  fs::path log() const { return dir_ / "requests.log"; }

  void set_routes(const Json& routes) const { test::write_text(dir_ / "routes.json", routes.dump()); }
  void put_file(const std::string& name, const std::string& bytes) const { test::write_text(dir_ / name, bytes); }
  // Parses each log line as a separate JSON object. After clear_log there is no file, the stream
  // fails to open, and the result is an empty vector.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  // fs::remove returns false rather than throwing when the log is already gone.
  void clear_log() const { fs::remove(log()); }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

// The server, the authority and both key pairs are made once per suite and shared. Each test gets
// its own work_ directory holding a freshly installed bundle at version 2.1.10.
class HttpsUpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    fs::create_directories(dir_->path() / "server");
    server_ = new HttpsServer(dir_->path() / "server");
    release_ = new test::KeyPair(test::make_key_pair(dir_->path(), "release"));
    other_ = new test::KeyPair(test::make_key_pair(dir_->path(), "other"));
  }
  // Deletes in reverse order of creation, so the server process is stopped before its directory is
  // removed.
  static void TearDownTestSuite() {
    delete other_;
    delete release_;
    delete server_;
    delete dir_;
  }

  // Clearing the log makes request counts in each test see only that test's requests.
  void SetUp() override {
    server_->clear_log();
    bundle_ = work_.path() / "apps" / "quorvil";
    test::make_installed_bundle(bundle_, "2.1.10");
  }

  // The app's configuration for version 2.1.10, pointed at the test server.
  AppConfig service_config() const {
    // Same key and authority as settings(), but shaped as the app configuration the service reads,
    // with the manifest route as the only endpoint.
    AppConfig config;
    config.identity.version = "2.1.10";
    config.updater.endpoints = {server_->url("/latest.json")};
    config.updater.pubkey = release_->public_key_base64();
    config.updater.trusted_ca_file = server_->ca_file().string();
    return config;
  }

  // target's third field matches the linux-x86_64 key in the published manifest, so a check picks
  // that platform's entry.
  UpdaterSettings settings(std::vector<std::string> endpoints) const {
    UpdaterSettings s;
    s.endpoints = std::move(endpoints);
    s.pubkey = release_->public_key_base64();
    s.transport.ca_file = server_->ca_file().string();
    s.current_version = *Version::parse("2.1.10");
    s.target = Target{"linux", "x86_64", "linux-x86_64"};
    s.bundle = bundle_;
    return s;
  }

  // Each call builds an independent Updater that takes ownership of a new file-system object and a
  // new installer object.
  static Updater make(UpdaterSettings s) {
    return Updater(std::move(s), std::make_unique<InstallFileSystem>(), std::make_unique<PkexecInstaller>("/bin/false"));
  }

  // Publishes bundle `version` signed by `key`, and a manifest pointing at
  // it that offers it as `offered` (the same version unless given).
  static void publish(const std::string& version, const test::KeyPair& key, Json extra_routes = Json::object(),
                      std::optional<std::string> comment = std::nullopt, std::string offered = "") {
    // With no offered version, the manifest offers exactly what was signed. For example,
    // publish("2.1.11", key) writes version "v2.1.11".
    if (offered.empty()) offered = version;
    auto archive = test::make_tar_gz(test::bundle_entries("quorvil", version));
    fs::path file = dir_->path() / "server" / "update.tar.gz";
    // Every call overwrites the same update.tar.gz, so only the most recent publish can be
    // downloaded.
    test::write_text(file, std::string(archive.begin(), archive.end()));
    // The default trusted comment names version, platform and file. Callers pass their own comment
    // to test signatures that name something else.
    std::string signature = test::sign_file(
        key, file, SignatureAlgorithm::Hashed,
        comment.value_or("quorvil-release version=" + version + " platform=linux-x86_64 file=update.tar.gz"));
    // The darwin entry reuses the linux signature and points at a route the server does not serve.
    // It is there only so that the manifest carries more than one platform.
    Json manifest = {{"version", "v" + offered},
                     {"notes", "New things"},
                     {"pub_date", "2025-06-01T12:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", server_->url("/update.tar.gz")}, {"signature", signature}}},
                       {"darwin-aarch64", {{"url", server_->url("/mac.tar.gz")}, {"signature", signature}}}}}};
    server_->put_file("latest.json", manifest.dump());
    Json routes = {{"/latest.json", {{"status", 200}, {"file", "latest.json"}}},
                   {"/update.tar.gz", {{"status", 200}, {"file", "update.tar.gz"}}},
                   {"/nothing", {{"status", 204}}},
                   {"/broken.json", {{"status", 200}, {"file", "broken.json"}}}};
    // Deliberately truncated JSON (no closing brace), served at /broken.json for the parse-error
    // case.
    server_->put_file("broken.json", "{\"version\": \"2.2.0\"");
    // json::update overwrites keys that already exist, so extra_routes can both add routes and
    // replace the default ones.
    routes.update(extra_routes);
    server_->set_routes(routes);
  }

  std::string version_on_disk() const { return test::read_text(bundle_ / "share" / "quorvil" / "version.txt"); }

  // Pointers, because suite-wide objects are built in the static SetUpTestSuite and must live
  // until TearDownTestSuite.
  static test::TempDir* dir_;
  static HttpsServer* server_;
  static test::KeyPair* release_;
  static test::KeyPair* other_;
  test::TempDir work_;
  fs::path bundle_;
};

test::TempDir* HttpsUpdaterTest::dir_ = nullptr;
HttpsServer* HttpsUpdaterTest::server_ = nullptr;
test::KeyPair* HttpsUpdaterTest::release_ = nullptr;
test::KeyPair* HttpsUpdaterTest::other_ = nullptr;

TEST_F(HttpsUpdaterTest, NoContentMeansNoUpdate) {
  publish("2.1.11", *release_);
  // The 204 endpoint is listed first. The check must stop there and never reach /latest.json, even
  // though it offers 2.1.11.
  auto updater = make(settings({server_->url("/nothing"), server_->url("/latest.json")}));
  EXPECT_FALSE(updater.check({}));

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);  // the check ended at the 204
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "quorvil-updater/2.9.0");
}

TEST_F(HttpsUpdaterTest, MovesOnToTheNextEndpointAfterAnErrorStatus) {
  publish("2.1.11", *release_);
  // The placeholders are filled from the settings: target "linux", arch "x86_64" and current
  // version "2.1.10". The first expected path is therefore /missing/linux/x86_64/2.1.10.
  auto updater = make(settings({server_->url("/missing/{{target}}/{{arch}}/{{current_version}}"),
                                server_->url("/latest.json")}));
  CheckOptions options;
  // Caller headers replace the default Accept and add a new header. Only the second request, the
  // one that succeeded, is checked for them.
  options.request.headers = {{"Accept", "application/vnd.custom+json"}, {"X-Channel", "beta"}};
  auto found = updater.check(options);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->update.version.to_string(), "2.1.11");
  EXPECT_EQ(found->update.download_url, server_->url("/update.tar.gz"));

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/missing/linux/x86_64/2.1.10");
  EXPECT_EQ(requests[1]["headers"]["Accept"], "application/vnd.custom+json");
  EXPECT_EQ(requests[1]["headers"]["X-Channel"], "beta");

  // A header value containing CR LF must make the check throw rather than be sent.
  options.request.headers = {{"X-Bad", "a\r\nInjected: yes"}};
  EXPECT_THROW(updater.check(options), UpdaterError);
}

TEST_F(HttpsUpdaterTest, RemembersFailuresUntilAManifestIsRead) {
  publish("2.1.11", *release_);
  // Port 1 on loopback is used as an endpoint that gives no manifest.
  const std::string unreachable = "https://127.0.0.1:1/latest.json";
  // An earlier failure is forgotten once a later endpoint answers.
  EXPECT_TRUE(make(settings({unreachable, server_->url("/latest.json")})).check({}));

  struct Case {
    std::vector<std::string> endpoints;
    std::string error_part;
  };
  // The message reports what went wrong. Only the unreachable endpoint gives host:port.
  // broken.json followed by a missing route keeps the JSON error rather than the later status
  // failure. An empty endpoint list gives the generic message.
  const Case cases[] = {
      {{unreachable}, "127.0.0.1:1"},
      {{server_->url("/broken.json"), server_->url("/missing")}, "not valid JSON"},
      {{server_->url("/missing")}, "Could not fetch a valid release manifest"},
      {{}, "Could not fetch a valid release manifest"},
  };
  for (const auto& c : cases) {
    try {
      // Reaching ADD_FAILURE means the check returned without throwing, which every case here
      // forbids.
      make(settings(c.endpoints)).check({});
      ADD_FAILURE() << c.error_part;
    } catch (const UpdaterError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error_part), std::string::npos) << error.what();
    }
  }

  // Without the test's certificate authority the server is not trusted.
  auto untrusted = settings({server_->url("/latest.json")});
  // A public key file holds no CA certificate, so server verification fails and the check throws.
  untrusted.transport.ca_file = (dir_->path() / "release.pub").string();
  EXPECT_THROW(make(untrusted).check({}), UpdaterError);
}

TEST_F(HttpsUpdaterTest, ReportsProgressInOrder) {
  // One million bytes, large enough that the body should arrive as more than one Progress event.
  std::string body(1'000'000, 'x');
  server_->put_file("big.bin", body);
  server_->set_routes({{"/big.bin", {{"status", 200}, {"file", "big.bin"}}},
                       {"/unsized.bin", {{"status", 200}, {"file", "big.bin"}, {"no_length", true}}},
                       {"/gone", {{"status", 404}}}});
  auto updater = make(settings({}));
  FoundUpdate found;
  found.update.download_url = server_->url("/big.bin");

  std::vector<Json> events;
  auto bytes = updater.download(found, {}, [&](const Json& e) { events.push_back(e); });
  EXPECT_EQ(bytes.size(), 1'000'000u);
  ASSERT_GE(events.size(), 3u);
  // Started carries the Content-Length, and Finished carries no data.
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", 1'000'000}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::uint64_t total = 0;
  // Every event between the first and the last must be Progress with a positive chunk, and the
  // chunks must add up to the body size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    EXPECT_GT(events[i]["data"]["chunkLength"].get<std::uint64_t>(), 0u);
    total += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(total, 1'000'000u);
  // Downloads ask for a binary body, unlike checks, which ask for JSON.
  EXPECT_EQ(server_->requests().back()["headers"]["Accept"], "application/octet-stream");

  events.clear();
  found.update.download_url = server_->url("/unsized.bin");
  // no_length makes the server omit Content-Length. The body still arrives whole, but Started
  // reports a null length.
  EXPECT_EQ(updater.download(found, {}, [&](const Json& e) { events.push_back(e); }).size(), 1'000'000u);
  EXPECT_TRUE(events.front()["data"]["contentLength"].is_null());

  found.update.download_url = server_->url("/gone");
  try {
    updater.download(found, {}, [](const Json&) {});
    ADD_FAILURE();
  } catch (const UpdaterError& error) {
    EXPECT_STREQ(error.what(), "Download request failed with status: 404");
  }
}

TEST_F(HttpsUpdaterTest, RefusesArchivesLargerThanTheCeiling) {
  // A 300,000-byte body against a 100,000-byte ceiling. Both the sized route and the route without
  // a length must be refused, so the ceiling is enforced whether or not the server announces the
  // size.
  server_->put_file("big.bin", std::string(300'000, 'x'));
  server_->set_routes({{"/big.bin", {{"status", 200}, {"file", "big.bin"}}},
                       {"/unsized.bin", {{"status", 200}, {"file", "big.bin"}, {"no_length", true}}}});
  auto s = settings({});
  s.max_archive_bytes = 100'000;
  auto updater = make(s);
  for (const char* path : {"/big.bin", "/unsized.bin"}) {
    FoundUpdate found;
    found.update.download_url = server_->url(path);
    EXPECT_THROW(updater.download(found, {}, [](const Json&) {}), UpdaterError) << path;
  }
}

// The bridge operations end to end, as the interface calls them.
class InlineRuntime : public TaskRuntime {
 public:
  // Runs each task on the caller's thread at once, so anything the service spawns finishes inside
  // router.invoke.
  void spawn(std::function<void()> task) override { task(); }
  // Periodic tasks are dropped, so no background schedule runs during these tests.
  void spawn_periodic(std::chrono::nanoseconds, std::function<bool()>) override {}
};
class NoMainThread : public MainThread {
 public:
  // Main-thread work also runs inline, on whatever thread posts it.
  void post(std::function<void()> work) override { work(); }
};

struct Service {
  // All members are already constructed when the body runs, so the context can be given router,
  // resources and the other members. The restart hook only counts calls instead of restarting
  // anything.
  explicit Service(AppConfig app_config, fs::path executable, BlockingWork* work = nullptr)
      : config(std::move(app_config)) {
    ServiceContext ctx{router,
                       resources,
                       runtime,
                       main_thread,
                       config,
                       std::move(executable),
                       [this](std::function<void()>) { ++restarts; },
                       work};
    register_updater_service(ctx);
  }

  // Sends the call and waits for its answer, which comes from the service's
  // own threads.
  bridge::Outcome call(const std::string& command, Json args, std::vector<Json>* events = nullptr) {
    auto answer = send(command, std::move(args), events);
    // After 60 seconds without an answer, a failed outcome is returned instead of blocking the
    // test forever.
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "no answer"};
    return answer.get();
  }

  std::future<bridge::Outcome> send(const std::string& command, Json args, std::vector<Json>* events = nullptr) {
    // Shared ownership lets the reply callback keep the promise alive after send returns.
    auto promise = std::make_shared<std::promise<bridge::Outcome>>();
    auto answer = promise->get_future();
    bridge::Invocation invocation;
    invocation.window_label = "settings";
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.reply = bridge::Reply([promise](bridge::Outcome o) { promise->set_value(std::move(o)); });
    // Called with the channel id that the page asked for. Messages are collected only when the
    // caller passed an events vector, and liveness follows page_live.
    invocation.open_channel = [this, events](std::uint64_t id) {
      return bridge::Channel(
          id,
          [events](const Json& message) {
            if (events) events->push_back(message);
          },
          [this] { return page_live.load(); });
    };
    router.invoke(std::move(invocation));
    return answer;
  }

  bridge::Router router;
  bridge::ResourceTable resources;
  InlineRuntime runtime;
  NoMainThread main_thread;
  AppConfig config;
  // Whether the page that called is still loaded, and how often the app was shut down to restart.
  std::atomic<bool> page_live{true};
  std::atomic<int> restarts{0};
};

TEST_F(HttpsUpdaterTest, ServiceChecksDownloadsAndInstalls) {
  publish("2.1.11", *release_);
  AppConfig config = service_config();
  Service service(config, bundle_ / "bin" / "Quorvia");
  // Inside an installed bundle with an HTTPS endpoint, self-updating is on and no reason is given.
  EXPECT_EQ(service.call("get_update_support", Json::object()).value,
            (Json{{"self_updating", true}, {"reason", nullptr}}));

  auto check = service.call("plugin:updater|check", Json::object());
  ASSERT_TRUE(check.ok) << check.value;
  EXPECT_EQ(check.value["currentVersion"], "2.1.10");
  EXPECT_EQ(check.value["version"], "2.1.11");
  EXPECT_EQ(check.value["date"], "2025-06-01T12:00:00Z");
  EXPECT_EQ(check.value["body"], "New things");
  EXPECT_EQ(check.value["rawJson"]["version"], "v2.1.11");
  // rid is the resource id under which the found update is kept for the later install call.
  auto rid = check.value["rid"];

  // A resource of another type, an unknown id, a string and a negative number must each be refused
  // before anything is downloaded.
  auto other_rid = service.resources.add(std::make_shared<int>(7));
  for (const Json& bad : {Json(other_rid), Json(9999), Json("1"), Json(-1)}) {
    EXPECT_FALSE(service.call("plugin:updater|download_and_install", {{"rid", bad}}).ok) << bad;
  }
  // Without a rid, the download command fails.
  EXPECT_FALSE(service.call("plugin:updater|download", Json::object()).ok);

  std::vector<Json> events;
  auto install = service.call("plugin:updater|download_and_install",
                              {{"rid", rid}, {"onEvent", {{"__quorvil_channel__", 3}}}}, &events);
  ASSERT_TRUE(install.ok) << install.value;
  EXPECT_TRUE(install.value.is_null());
  EXPECT_EQ(version_on_disk(), "2.1.11");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.back()["event"], "Finished");
  // With the page still live, the service leaves the restart to the page, so the hook is not
  // called.
  EXPECT_EQ(service.restarts, 0);  // the page restarts the app once it hears
}

// A page released during a long download never hears of the install; the
// app restarts itself so the new version does not wait for the next login.
TEST_F(HttpsUpdaterTest, ServiceRestartsTheAppWhenThePageThatAskedHasGone) {
  publish("2.1.11", *release_);
  Service service(service_config(), bundle_ / "bin" / "Quorvia");
  auto check = service.call("plugin:updater|check", Json::object());
  ASSERT_TRUE(check.ok) << check.value;
  // The channel now reports that the page is gone, so after installing, the service calls the
  // restart hook itself, exactly once.
  service.page_live = false;
  auto install = service.call("plugin:updater|download_and_install",
                              {{"rid", check.value["rid"]}, {"onEvent", {{"__quorvil_channel__", 3}}}});
  ASSERT_TRUE(install.ok) << install.value;
  EXPECT_EQ(version_on_disk(), "2.1.11");
  EXPECT_EQ(service.restarts, 1);
}

TEST_F(HttpsUpdaterTest, ServiceLeavesTheBundleWhenTheSignatureIsForeign) {
  publish("2.1.11", *other_);
  AppConfig config = service_config();
  Service service(config, bundle_ / "bin" / "Quorvia");
  // A listing taken before the attempt. It must match afterwards, so a refused install leaves no
  // extra or changed files in the work directory.
  auto tree = test::list_tree(work_.path());

  auto check = service.call("plugin:updater|check", Json::object());
  ASSERT_TRUE(check.ok) << check.value;
  auto install = service.call("plugin:updater|download_and_install", {{"rid", check.value["rid"]}});
  EXPECT_FALSE(install.ok);
  EXPECT_NE(install.value.get<std::string>().find("different key"), std::string::npos) << install.value;
  EXPECT_EQ(test::list_tree(work_.path()), tree);
  EXPECT_EQ(version_on_disk(), "2.1.10");
}

TEST_F(HttpsUpdaterTest, ServiceIsOffOutsideABundleAndRefusesPlainHttp) {
  publish("2.1.11", *release_);
  AppConfig config = service_config();

  // An executable path outside the installed bundle switches updates off. The check fails without
  // contacting the server.
  Service build_tree(config, work_.path() / "build" / "bin" / "Quorvia");
  auto check = build_tree.call("plugin:updater|check", Json::object());
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.value.get<std::string>().find("updates are turned off"), std::string::npos);
  // Known before any check, with the check's own words.
  auto support = build_tree.call("get_update_support", Json::object());
  ASSERT_TRUE(support.ok);
  EXPECT_EQ(support.value["self_updating"], false);
  EXPECT_EQ(support.value["reason"], check.value);
  EXPECT_TRUE(server_->requests().empty());

  config.updater.endpoints = {"http://127.0.0.1/latest.json"};
  // A plain-HTTP endpoint is refused when the service is built, unless the insecure-transport flag
  // is set.
  EXPECT_THROW(Service(config, bundle_ / "bin" / "Quorvia"), UpdaterError);
  config.updater.dangerous_insecure_transport_protocol = true;
  EXPECT_NO_THROW(Service(config, bundle_ / "bin" / "Quorvia"));
}

// A server that never answers, or trickles a few bytes a second, is given up
// at the overall deadline instead of holding the check for ever.
TEST_F(HttpsUpdaterTest, StalledAndTricklingServersMeetTheDeadline) {
  // These routes are added beside the default ones. stall never answers, and trickle is passed the
  // value 2.
  publish("2.1.11", *release_, {{"/stall", {{"stall", true}}}, {"/trickle", {{"trickle", 2}}}});
  auto s = settings({});
  // Only this updater's download deadline matters in the loop. The checks use a separate updater
  // limited by the 300 ms request timeout.
  s.check_deadline = std::chrono::milliseconds(300);
  s.download_deadline = std::chrono::milliseconds(300);
  auto updater = make(s);
  for (const char* path : {"/stall", "/trickle"}) {
    SCOPED_TRACE(path);
    auto checking = make(settings({server_->url(path)}));
    CheckOptions options;
    options.request.timeout = std::chrono::milliseconds(300);
    try {
      checking.check(options);
      ADD_FAILURE() << "the check ended without an error";
    } catch (const UpdaterError& error) {
      // A check that runs out of time must say so ("in time"), not fail with some other error.
      EXPECT_NE(std::string(error.what()).find("in time"), std::string::npos) << error.what();
    }
    FoundUpdate found;
    found.update.download_url = server_->url(path);
    EXPECT_THROW(updater.download(found, {}, [](const Json&) {}), UpdaterError);
  }
}

// Stopping (the app quits) ends a transfer that would otherwise wait long.
TEST_F(HttpsUpdaterTest, StopEndsATransferAtOnce) {
  publish("2.1.11", *release_, {{"/stall", {{"stall", true}}}, {"/trickle", {{"trickle", 2}}}});
  for (const char* path : {"/stall", "/trickle"}) {
    SCOPED_TRACE(path);
    // Default deadlines are far longer than the 20-second wait below, so only the stop can end the
    // transfer in time.
    auto updater = make(settings({server_->url(path)}));  // deadlines of half a minute and more
    std::stop_source stop;
    // The check runs on its own thread so this thread can request the stop. The result tells a
    // stop apart from an answer or any other error.
    auto outcome = std::async(std::launch::async, [&] {
      try {
        updater.check({}, stop.get_token());
        return std::string("answered");
      } catch (const TransferStopped&) {
        return std::string("stopped");
      } catch (const std::exception& error) {
        return std::string(error.what());
      }
    });
    // Once the server has the request, the transfer is waiting on it.
    for (int i = 0; i < 1000 && server_->requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.request_stop();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), "stopped");
    // Clearing the log lets the wait loop for the next path start from an empty log again.
    server_->clear_log();
  }
}

TEST_F(HttpsUpdaterTest, RefusesDeeplyNestedManifestsWithoutWalkingThem) {
  publish("2.1.11", *release_, {{"/deep.json", {{"status", 200}, {"file", "deep.json"}}}});
  // About a megabyte: half a million arrays inside each other.
  server_->put_file("deep.json", std::string(500'000, '[') + std::string(500'000, ']'));
  try {
    make(settings({server_->url("/deep.json")})).check({});
    ADD_FAILURE() << "a nested manifest was read";
  } catch (const UpdaterError& error) {
    EXPECT_NE(std::string(error.what()).find("nested deeper"), std::string::npos) << error.what();
  }
}

// The manifest is not signed; the signature's trusted comment is what names
// the version, so an old, genuinely signed release cannot be offered as new.
TEST_F(HttpsUpdaterTest, InstallsOnlyWhatTheSignatureNamesAndNothingOlder) {
  struct Case {
    const char* name;
    std::string version, offered;
    std::optional<std::string> comment;
    bool allow_downgrades;
    const char* error_part;
  };
  // The check trusts the manifest, so each case gets a found update. Installation is then refused
  // because the signed comment names a different version, a different platform or an older comment
  // format, or because the signed version is not newer than 2.1.10 even though downgrades were
  // allowed at check time.
  const Case cases[] = {
      {"old release offered as new", "2.1.9", "2.1.12", std::nullopt, false, "signed as version 2.1.9"},
      {"signature for another platform", "2.1.11", "2.1.11",
       "quorvil-release version=2.1.11 platform=darwin-aarch64 file=x", false, "signed for darwin-aarch64"},
      {"signature of an older release tool", "2.1.11", "2.1.11", "Quorvil 2.1.11 linux-x86_64 update.tar.gz", false,
       "older release tool"},
      {"downgrade asked for by the caller", "2.1.9", "2.1.9", std::nullopt, true, "not newer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Republishes the archive, the signature and the manifest, so each case sees only its own
    // release.
    publish(c.version, *release_, Json::object(), c.comment, c.offered);
    auto updater = make(settings({server_->url("/latest.json")}));
    CheckOptions options;
    options.allow_downgrades = c.allow_downgrades;
    auto found = updater.check(options);
    ASSERT_TRUE(found);
    try {
      updater.download_and_install(*found, {}, [](const Json&) {});
      ADD_FAILURE() << "installed";
    } catch (const UpdaterError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error_part), std::string::npos) << error.what();
    }
    // A refused install must leave the installed version at 2.1.10.
    EXPECT_EQ(version_on_disk(), "2.1.10");
  }
}

// Quit: the app ends the service's threads; a check held by a server that
// never answers is ended and answered at once.
TEST_F(HttpsUpdaterTest, ServiceWorkEndsWhenTheAppStops) {
  publish("2.1.11", *release_, {{"/stall", {{"stall", true}}}});
  AppConfig config = service_config();
  config.updater.endpoints = {server_->url("/stall")};
  BlockingWork work;
  // The service is given this BlockingWork, so its checks run as work that stop_all can end.
  Service service(config, bundle_ / "bin" / "Quorvia", &work);

  // send does not wait. The check stays held by the stalled route while the test looks at the
  // running work.
  auto answer = service.send("plugin:updater|check", Json::object());
  for (int i = 0; i < 1000 && server_->requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exactly one piece of work, the held check, is running at this point.
  EXPECT_EQ(work.running(), 1);
  EXPECT_TRUE(work.stop_all(std::chrono::seconds(20)));
  // The answer must already be ready once stop_all returns, without any further wait.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto outcome = answer.get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.value.get<std::string>().find("closing"), std::string::npos) << outcome.value;

  // Nothing starts once the app is closing.
  auto late = service.call("plugin:updater|check", Json::object());
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(work.running(), 0);
}

}  // namespace
}  // namespace quorvil::updater
