// A stand-in for a second run of the app: loads settings.json from the data
// directory through the store service and either sets and saves one key
// (`set KEY JSON`) or prints one key's [value, exists] (`get KEY`).

#include <iostream>
#include <string>

#include "bridge/resource_table.hpp"
#include "bridge/router.hpp"
#include "services/paths.hpp"
#include "services/store_service.hpp"
#include "test_support.hpp"

int main(int argc, char** argv) {
  using namespace quorvil;
  if (argc < 3) return 2;
  std::string command = argv[1];
  testing::ManualRuntime runtime;
  bridge::ResourceTable resources;
  services::StoreService service(
      resources, runtime, [] { return services::data_directory("com.quorvil.app"); },
      services::system_file_system(), std::cerr);
  bridge::Router router;
  router.add_plugin("store", [&](bridge::Invocation call) { service.handle(std::move(call)); });
  auto run = [&](const std::string& op, Json args) {
    auto answer = testing::call(router, "plugin:store|" + op, std::move(args));
    runtime.run_all();
    if (!answer.ok()) {
      std::cerr << op << ": " << answer.error() << "\n";
      std::exit(1);
    }
    return answer.value();
  };
  Json rid = run("load", {{"path", "settings.json"}});
  if (command == "set" && argc == 4) {
    run("set", {{"rid", rid}, {"key", argv[2]}, {"value", Json::parse(argv[3])}});
    run("save", {{"rid", rid}});
    return 0;
  }
  if (command == "get") {
    std::cout << run("get", {{"rid", rid}, {"key", argv[2]}}).dump() << "\n";
    return 0;
  }
  return 2;
}
