/*
 * Turns libyaml's stream of events into a tree of shared nodes. parse_yaml_document pulls one
 * event at a time and hands it to a TreeBuilder, which keeps the unfinished sequences and mappings
 * on a stack and joins each finished node to the one on top. Finished nodes with an anchor are
 * remembered by name, so an alias attaches the same node again. The first fault ends the parse,
 * and no partial tree is returned.
 */
#include "project/yaml_tree.hpp"

#include <yaml.h>

#include <algorithm>
#include <unordered_map>

namespace marplune::project {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) {
    yaml_parser_initialize(&parser_);
    // libyaml keeps a pointer into the text and copies nothing here, so the text must outlive the
    // parser.
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // A fixed encoding turns off libyaml's own detection, so UTF-16 input ends in a reader error
    // instead of being converted.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  // A copy would make two destructors free the same libyaml buffers.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() { yaml_parser_delete(&parser_); }

  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
};

// Owns the memory of one libyaml event. A second next() on the same object would overwrite the
// first event without freeing it, so each event needs a fresh object.
class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    if (filled_) yaml_event_delete(&event_);
  }

  bool next(yaml_parser_t* parser) {
    filled_ = yaml_parser_parse(parser, &event_) == 1;
    return filled_;
  }
  const yaml_event_t& get() const { return event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

YamlMark mark_of(const yaml_mark_t& mark) { return {mark.line + 1, mark.column + 1}; }

std::string at_mark(YamlMark mark) {
  return " at line " + std::to_string(mark.line) + " column " + std::to_string(mark.column);
}

std::string syntax_error(const yaml_parser_t& parser) {
  const std::string problem = parser.problem ? parser.problem : "unknown YAML error";
  // For bytes it cannot decode, libyaml records a byte offset and no line or column.
  if (parser.error == YAML_READER_ERROR) return problem + " at byte " + std::to_string(parser.problem_offset);
  std::string message = problem + at_mark(mark_of(parser.problem_mark));
  if (parser.context) message += ", " + std::string(parser.context) + at_mark(mark_of(parser.context_mark));
  return message;
}

// A node without an anchor has a null pointer here; it becomes the empty string, which complete()
// takes as "no anchor".
std::string text_of(const yaml_char_t* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// A sequence or mapping whose end event has not come yet.
struct OpenNode {
  std::shared_ptr<YamlNode> node;
  std::string anchor;
  YamlNodePtr pending_key;
};

class TreeBuilder {
 public:
  std::expected<void, std::string> on_event(const yaml_event_t& event) {
    const YamlMark mark = mark_of(event.start_mark);
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents_ > 1) return std::unexpected("the text holds more than one YAML document" + at_mark(mark));
        return {};
      case YAML_SCALAR_EVENT: {
        auto scalar = std::make_shared<YamlNode>();
        // The length is passed because an escape such as "\0" can put a NUL inside a scalar, where
        // a C string would end early.
        scalar->text.assign(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
        scalar->plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        scalar->mark = mark;
        return complete(std::move(scalar), text_of(event.data.scalar.anchor), mark);
      }
      case YAML_ALIAS_EVENT: return on_alias(text_of(event.data.alias.anchor), mark);
      case YAML_SEQUENCE_START_EVENT:
        return open(YamlNode::Kind::Sequence, text_of(event.data.sequence_start.anchor), mark);
      case YAML_MAPPING_START_EVENT:
        return open(YamlNode::Kind::Mapping, text_of(event.data.mapping_start.anchor), mark);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // libyaml pairs each end event with a start, so the stack is not empty here. The node
        // leaves the stack before complete() runs; otherwise it would be attached to itself.
        OpenNode closed = std::move(open_.back());
        open_.pop_back();
        return complete(std::move(closed.node), closed.anchor, mark);
      }
      default: return {};
    }
  }

  YamlNodePtr root() const { return root_; }

 private:
  std::expected<void, std::string> open(YamlNode::Kind kind, std::string anchor, YamlMark mark) {
    // With 128 collections open, even an empty one would stand at level 129, so it is refused
    // before it is created.
    if (open_.size() >= kMaxYamlDepth) return too_deep(mark);
    auto node = std::make_shared<YamlNode>();
    node->kind = kind;
    node->mark = mark;
    open_.push_back({.node = std::move(node), .anchor = std::move(anchor), .pending_key = nullptr});
    return {};
  }

  std::expected<void, std::string> on_alias(const std::string& anchor, YamlMark mark) {
    // An alias inside the node it names would make the tree a cycle.
    if (std::ranges::any_of(open_, [&](const OpenNode& o) { return o.anchor == anchor; })) {
      return std::unexpected("alias *" + anchor + " refers to a node that contains it" + at_mark(mark));
    }
    // Only finished nodes are in the map, so their heights are final.
    auto found = anchors_.find(anchor);
    if (found == anchors_.end()) return std::unexpected("unknown anchor &" + anchor + at_mark(mark));
    return attach(found->second, mark);
  }

  std::expected<void, std::string> complete(std::shared_ptr<YamlNode> node, const std::string& anchor, YamlMark mark) {
    // A repeated anchor name replaces the earlier node for later aliases; places already attached
    // keep the old one.
    if (!anchor.empty()) anchors_[anchor] = node;
    return attach(std::move(node), mark);
  }

  // Heights are checked where a child joins its parent, so an alias cannot smuggle in depth.
  std::expected<void, std::string> attach(YamlNodePtr child, YamlMark mark) {
    // The open collections are the levels above the child, its height the levels from it down. An
    // alias to a node of height 100 inside 29 open collections makes 129 and is refused.
    if (open_.size() + child->height > kMaxYamlDepth) return too_deep(mark);
    if (open_.empty()) {
      root_ = std::move(child);
      return {};
    }
    OpenNode& parent = open_.back();
    parent.node->height = std::max(parent.node->height, child->height + 1);
    if (parent.node->kind == YamlNode::Kind::Sequence) {
      parent.node->items.push_back(std::move(child));
    } else if (!parent.pending_key) {
      // A mapping's children arrive as key, value, key, value; a key waits here until its value is
      // complete, which may be many events later.
      parent.pending_key = std::move(child);
    } else {
      parent.node->entries.emplace_back(std::move(parent.pending_key), std::move(child));
      parent.pending_key = nullptr;
    }
    return {};
  }

  static std::unexpected<std::string> too_deep(YamlMark mark) {
    return std::unexpected("the document nests deeper than " + std::to_string(kMaxYamlDepth) + " levels" +
                           at_mark(mark));
  }

  std::vector<OpenNode> open_;
  std::unordered_map<std::string, YamlNodePtr> anchors_;
  YamlNodePtr root_;
  int documents_ = 0;
};

}  // namespace

std::expected<YamlNodePtr, std::string> parse_yaml_document(std::string_view text) {
  Parser parser(text);
  TreeBuilder builder;
  while (true) {
    // Declared inside the loop so that each pass frees its event; the builder has copied what it
    // needs by then.
    Event event;
    if (!event.next(parser.get())) return std::unexpected(syntax_error(*parser.get()));
    if (event.get().type == YAML_STREAM_END_EVENT) break;
    if (auto handled = builder.on_event(event.get()); !handled) return std::unexpected(handled.error());
  }
  // Still null when no document started. A bare "---" gives an empty plain scalar instead.
  return builder.root();
}

}  // namespace marplune::project
