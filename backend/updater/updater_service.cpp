#include "updater/updater_service.hpp"

#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/restart.hpp"
#include "updater/updater.hpp"

namespace quorvil {

namespace {

using bridge::Invocation;
using bridge::ResourceTable;
using updater::FoundUpdate;
using updater::Updater;
using updater::UpdaterError;

// Found updates live in the shared resource table; this remembers which of
// its entries are updates, so a rid of another kind is never taken for one.
class FoundUpdates {
 public:
  explicit FoundUpdates(ResourceTable& table) : table_(table) {}

  ResourceTable::Rid add(std::shared_ptr<FoundUpdate> update) {
    std::lock_guard lock(mutex_);
    auto rid = table_.add(update);
    updates_[rid] = update;
    return rid;
  }

  std::shared_ptr<FoundUpdate> find(ResourceTable::Rid rid) {
    std::lock_guard lock(mutex_);
    auto it = updates_.find(rid);
    if (it == updates_.end()) return nullptr;
    auto update = it->second.lock();
    if (!update || table_.get<void>(rid) != update) {
      updates_.erase(it);
      return nullptr;
    }
    return update;
  }

 private:
  ResourceTable& table_;
  std::mutex mutex_;
  std::map<ResourceTable::Rid, std::weak_ptr<FoundUpdate>> updates_;
};

updater::UpdaterSettings settings_from(const ServiceContext& ctx) {
  const UpdaterConfig& config = ctx.config.updater;
  updater::UpdaterSettings settings;
  settings.endpoints = config.endpoints;
  settings.pubkey = config.pubkey;
  settings.transport.allow_plain_http = config.dangerous_insecure_transport_protocol;
  settings.transport.ca_file = config.trusted_ca_file;

  auto version = updater::Version::parse(ctx.config.identity.version);
  if (!version) throw UpdaterError("the app's version \"" + ctx.config.identity.version + "\" is not a semantic version");
  settings.current_version = *version;

  auto lookup = updater::find_bundle(ctx.executable_path);
  settings.bundle = lookup.bundle;
  settings.disabled_reason = lookup.reason;
  return settings;
}

// Network and administrator-prompt work never runs on the task runtime,
// whose threads carry the reminders: it gets threads of its own.
void start(BlockingWork& work, const bridge::Reply& reply, BlockingWork::Job job) {
  if (!work.spawn(std::move(job))) reply.reject("the app is closing; the update was not started");
}

void check(const std::shared_ptr<Updater>& updater, const std::shared_ptr<FoundUpdates>& found, Invocation call,
           BlockingWork& work) {
  auto options = updater::CheckOptions::from_args(call.args);
  start(work, call.reply, [updater, found, options, reply = call.reply](std::stop_token stop) {
    try {
      auto update = updater->check(options, stop);
      if (!update) {
        reply.resolve(nullptr);
        return;
      }
      auto kept = std::make_shared<FoundUpdate>(std::move(*update));
      auto rid = found->add(kept);
      reply.resolve(updater::update_handle_json(rid, kept->update));
    } catch (const std::exception& error) {
      reply.reject(error.what());
    }
  });
}

// Restarts the app into the installed version, on the main thread.
using Restart = std::function<void()>;

Restart restart_of(const ServiceContext& ctx) {
  if (!ctx.shut_down || ctx.executable_path.empty()) return {};
  return [&main_thread = ctx.main_thread, shut_down = ctx.shut_down, program = ctx.executable_path] {
    main_thread.post([shut_down, program] { shut_down(restart_action(program)); });
  };
}

void download_and_install(const std::shared_ptr<Updater>& updater, const std::shared_ptr<FoundUpdates>& found,
                          Invocation call, BlockingWork& work, const Restart& restart) {
  auto rid = call.args.find("rid");
  if (rid == call.args.end() || !rid->is_number_unsigned() ||
      rid->get<std::uint64_t>() > std::numeric_limits<ResourceTable::Rid>::max()) {
    throw UpdaterError("invalid argument `rid`: expected the handle of a found update");
  }
  auto update = found->find(rid->get<ResourceTable::Rid>());
  if (!update) throw UpdaterError("no update with handle " + std::to_string(rid->get<std::uint64_t>()));
  auto options = updater::download_options_from_args(call.args);
  auto channel = call.channel_arg("onEvent");

  start(work, call.reply, [updater, update, options, channel, restart, reply = call.reply](std::stop_token stop) {
    try {
      updater->download_and_install(
          *update, options,
          [&](const Json& event) {
            if (channel) channel->send(event);
          },
          stop);
      std::cout << "Update " << update->update.version.to_string() << " installed" << std::endl;
      // The page that asked restarts the app once it hears. A page released
      // meanwhile (its window hidden past the release delay) never will, and
      // the old version would run on unnoticed: the app restarts itself.
      if (channel && !channel->live() && restart) {
        std::cout << "Restarting into the update: the page that asked for it has gone" << std::endl;
        restart();
      }
      reply.resolve(nullptr);
    } catch (const std::exception& error) {
      reply.reject(error.what());
    }
  });
}

}  // namespace

updater::UpdaterSettings updater_settings(const ServiceContext& ctx) { return settings_from(ctx); }

void register_updater_service(ServiceContext& ctx) {
  const UpdaterConfig& config = ctx.config.updater;
  updater::validate_endpoints(config.endpoints, config.dangerous_insecure_transport_protocol);

  auto updater = std::make_shared<Updater>(settings_from(ctx), std::make_unique<updater::InstallFileSystem>(),
                                           std::make_unique<updater::PkexecInstaller>());
  auto found = std::make_shared<FoundUpdates>(ctx.resources);
  // The app hands in the threads it ends at quit; on its own (tests) the
  // service keeps threads of its own for as long as its operations live.
  std::shared_ptr<BlockingWork> own_work;
  if (!ctx.blocking_work) own_work = std::make_shared<BlockingWork>();
  BlockingWork* work = ctx.blocking_work ? ctx.blocking_work : own_work.get();

  // Whether this copy can replace itself, known from where it runs: the page
  // shows the automatic-update switch only for a copy that can.
  ctx.router.add_command("get_update_support", [updater](Invocation call) {
    const auto& settings = updater->settings();
    call.reply.resolve(Json{{"self_updating", settings.bundle.has_value()},
                            {"reason", settings.bundle ? Json(nullptr) : Json(settings.disabled_reason)}});
  });
  ctx.router.add_plugin("updater", [updater, found, work, own_work, restart = restart_of(ctx)](Invocation call) {
    const std::string operation = call.operation();
    if (operation == "check") {
      check(updater, found, std::move(call), *work);
    } else if (operation == "download_and_install") {
      download_and_install(updater, found, std::move(call), *work, restart);
    } else {
      call.reply.reject("updater operation \"" + operation + "\" is not supported");
    }
  });
}

}  // namespace quorvil
