/*
 * Reads capability documents into Capability records, keeps them in the order they were added, and
 * decides for each "plugin:" call whether the calling window may run it. check walks the
 * capabilities in order, and the first one that covers the window and lists the operation allows
 * the call. For "opener|open_url" the address must also match one of that same capability's
 * patterns, and glob_match does that matching. services gathers every service name any capability
 * mentions.
 */
#include "bridge/permissions.hpp"

#include <stdexcept>

namespace quorvil::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// A non-array and an array holding any non-string both throw the same message. An empty array
// gives an empty list.
std::vector<std::string> string_list(const Json& value, const std::string& what) {
  if (!value.is_array()) throw std::invalid_argument(what + " must be a list of strings");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw std::invalid_argument(what + " must be a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

// Only '*' is special. An empty pattern matches only empty text. Example with "a*c" against "abc":
// 'a' matches; '*' records its position and at first matches nothing; 'b' fails against 'c', so
// the star absorbs 'b'; then 'c' matches and the pattern is used up, so the answer is true.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with backtracking to the last '*'.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // The star first stands for an empty run. `mark` remembers where in the text that run began.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // This is the backtracking step: the last star swallows one more character, and matching
      // resumes just after the star.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Any trailing stars have been skipped, so the match succeeds only if the whole pattern was
  // consumed.
  return p == pattern.size();
}

// "identifier" is optional and stays empty when it is missing or not a string. "windows" and
// "permissions" are required. Address patterns are read only from scopes.opener.url.
Capability Permissions::parse_capability(const Json& document) {
  if (!document.is_object()) throw std::invalid_argument("a capability must be a JSON object");
  Capability capability;
  if (auto id = document.find("identifier"); id != document.end() && id->is_string()) {
    capability.identifier = id->get<std::string>();
  }
  auto windows = document.find("windows");
  if (windows == document.end()) throw std::invalid_argument("capability has no \"windows\" list");
  // A label listed twice is kept once. Labels are compared exactly, not as patterns.
  for (auto& label : string_list(*windows, "capability \"windows\"")) capability.windows.insert(label);

  auto permissions = document.find("permissions");
  if (permissions == document.end() || !permissions->is_object()) {
    throw std::invalid_argument("capability \"permissions\" must map services to operations");
  }
  for (const auto& [service, operations] : permissions->items()) {
    // operator[] creates the entry even for an empty list. Such a service still shows up in
    // services() but allows no operation.
    auto& allowed = capability.operations[service];
    for (auto& operation : string_list(operations, "permissions of \"" + service + "\"")) {
      allowed.insert(operation);
    }
  }
  if (auto scopes = document.find("scopes"); scopes != document.end()) {
    if (auto opener = scopes->find("opener"); opener != scopes->end() && opener->contains("url")) {
      capability.opener_urls = string_list(opener->at("url"), "opener address patterns");
    }
  }
  return capability;
}

void Permissions::add(Capability capability) { capabilities_.push_back(std::move(capability)); }

// Commands without "plugin:" are allowed here, because this check does not govern back-end
// commands.
std::optional<std::string> Permissions::check(const Invocation& invocation) const {
  const std::string& command = invocation.command;
  if (!command.starts_with(kPluginPrefix)) return std::nullopt;
  auto bar = command.find('|');
  if (bar == std::string::npos) return "command " + command + " not found";
  // For "plugin:store|get", bar is 12, so the service is the 5 characters from index 7 ("store")
  // and the operation is "get". Both are views into the command string.
  std::string_view service(command.data() + kPluginPrefix.size(), bar - kPluginPrefix.size());
  std::string_view operation(command.data() + bar + 1, command.size() - bar - 1);

  bool operation_allowed = false;
  for (const auto& capability : capabilities_) {
    if (!capability.windows.contains(invocation.window_label)) continue;
    auto allowed = capability.operations.find(service);
    if (allowed == capability.operations.end() || !allowed->second.contains(operation)) continue;
    // This is recorded before the address test, so a refusal can later say it was the address that
    // failed.
    operation_allowed = true;

    // If this capability's patterns do not match, later capabilities for the same window may still
    // allow the address. A missing or non-string "url" can never pass.
    if (service == "opener" && operation == "open_url") {
      auto url = invocation.args.find("url");
      if (url == invocation.args.end() || !url->is_string()) continue;
      const auto address = url->get<std::string>();
      for (const auto& pattern : capability.opener_urls) {
        if (glob_match(pattern, address)) return std::nullopt;
      }
      continue;
    }
    return std::nullopt;
  }

  // Other opener operations return as soon as they are found, so this text only appears when an
  // allowed open_url had no matching address.
  if (operation_allowed && service == "opener") {
    auto url = invocation.args.find("url");
    std::string shown = url != invocation.args.end() && url->is_string() ? url->get<std::string>() : "";
    return "Not allowed to open url " + shown;
  }
  // Example: "store.get not allowed on window \"main\"".
  return std::string(service) + "." + std::string(operation) + " not allowed on window \"" +
         invocation.window_label + "\"";
}

std::set<std::string, std::less<>> Permissions::services() const {
  std::set<std::string, std::less<>> out;
  for (const auto& capability : capabilities_) {
    for (const auto& [service, operations] : capability.operations) out.insert(service);
  }
  return out;
}

}  // namespace quorvil::bridge
