#include "platform/json.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvil {

namespace {

using ObjectMembers = std::vector<std::pair<const std::string, Json>>;

// The members of an ordered object as the plain vector they are stored in, so
// a member can be appended without the object's linear search for its key.
ObjectMembers& members_of(Json& object) {
  return static_cast<ObjectMembers&>(*object.get_ptr<Json::object_t*>());
}

// Builds the tree from the parser's events. Objects with few members find a
// duplicate key by walking them; past kIndexFrom members each open object
// gets a hash index from key to position, so every key costs O(1).
class TreeBuilder {
 public:
  TreeBuilder(std::size_t max_depth, detail::JsonParseWork& work) : max_depth_(max_depth), work_(work) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)); }
  bool string(std::string& value) { return place(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return place(Json::binary(Json::binary_t::container_type(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    frames_.back().key = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    Json* container;
    std::string key;  // the member being read, in an object
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  bool open(Json container) {
    if (frames_.size() >= max_depth_) {
      error_ = "nested deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    Json* placed = insert(std::move(container));
    frames_.push_back(Frame{placed, {}, nullptr});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  bool place(Json value) {
    insert(std::move(value));
    return true;
  }

  // Puts `value` where the parser is: the root, the end of the open array, or
  // the open object's current member. Pointers to open containers stay valid
  // because a container only grows while it is the innermost one open.
  Json* insert(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      auto& items = *frame.container->get_ptr<Json::array_t*>();
      items.push_back(std::move(value));
      return &items.back();
    }
    ObjectMembers& members = members_of(*frame.container);
    if (auto existing = find(frame, members)) {
      Json& slot = members[*existing].second;
      slot = std::move(value);  // the last duplicate wins, in the first one's place
      return &slot;
    }
    if (frame.index) frame.index->emplace(frame.key, members.size());
    members.emplace_back(std::move(frame.key), std::move(value));
    if (!frame.index && members.size() == kIndexFrom) {
      frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      frame.index->reserve(2 * kIndexFrom);
      for (std::size_t i = 0; i < members.size(); ++i) frame.index->emplace(members[i].first, i);
    }
    return &members.back().second;
  }

  std::optional<std::size_t> find(const Frame& frame, const ObjectMembers& members) {
    if (frame.index) {
      ++work_.index_lookups;
      auto found = frame.index->find(frame.key);
      if (found == frame.index->end()) return std::nullopt;
      return found->second;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      ++work_.key_comparisons;
      if (members[i].first == frame.key) return i;
    }
    return std::nullopt;
  }

  const std::size_t max_depth_;
  detail::JsonParseWork& work_;
  Json root_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

namespace detail {

std::optional<Json> parse_json_bounded_counted(std::string_view text, JsonLimits limits, std::string* error,
                                               JsonParseWork& work) {
  auto fail = [error](std::string why) -> std::optional<Json> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.size() > limits.max_bytes) {
    return fail("too large: " + std::to_string(text.size()) + " bytes, at most " +
                std::to_string(limits.max_bytes));
  }
  TreeBuilder builder(limits.max_depth, work);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& parse_error) {
    return fail(parse_error.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (!parsed) return fail(builder.error().empty() ? std::string("not JSON") : builder.error());
  return std::move(builder.root());
}

}  // namespace detail

std::optional<Json> parse_json_bounded(std::string_view text, JsonLimits limits, std::string* error) {
  detail::JsonParseWork work;
  return detail::parse_json_bounded_counted(text, limits, error, work);
}

std::size_t json_nesting_depth(const Json& value) {
  struct Pending {
    const Json* value;
    std::size_t depth;  // of the containers around it
  };
  std::size_t deepest = 0;
  std::vector<Pending> pending{{&value, 0}};
  while (!pending.empty()) {
    Pending next = pending.back();
    pending.pop_back();
    if (!next.value->is_structured()) continue;
    std::size_t depth = next.depth + 1;
    if (depth > deepest) deepest = depth;
    for (const Json& child : *next.value) {
      if (child.is_structured()) pending.push_back({&child, depth});
    }
  }
  return deepest;
}

}  // namespace quorvil
