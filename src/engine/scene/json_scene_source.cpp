/*
 * Turns scene and template JSON into detached game objects. ScenePlanner parses the files and
 * flattens includes, template instances and overrides into one ScenePlan; check_fields and
 * check_refs then read the values without storage, and an Assembler builds objects from a plan
 * that passed. Scenes go through these stages in JsonSceneBuild, with planning on a worker and the
 * rest cut into timed steps, while build_prefab runs the same stages in one call and keeps the
 * plan for the next instance. Errors gather in a ValueContext, so one load can report many
 * mistakes in the data before it is refused.
 */
#include "engine/scene/json_scene_source.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/world.h"
#include "engine/scene/value_io.h"
#include "platform/log.h"

namespace mf::engine {

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- the plan
// Everything a file describes, checked before any object exists. Nodes are in build order
// (a parent before its children); values stay as JSON, read into the built components.

struct SceneDoc {
  std::string display;  // "scenes/Main.json", the name in messages
  bool is_template = false;
  json root;
};
using DocPtr = std::shared_ptr<const SceneDoc>;

namespace {

// One field value to read later. The value points into a SceneDoc that ScenePlan::files keeps
// alive; file and scope are indexes into the plan's files and scopes.
struct FieldSet {
  const FieldDesc* field;
  const json* value;
  std::string pointer;
  int file, scope;
};

struct CompPlan {
  const ClassInfo* cls;
  bool enabled = true;
  // Read in this order. An override from a template instance is appended after the template's own
  // values, so it is read into the same field later.
  std::vector<FieldSet> sets;
};

struct NodePlan {
  std::string name = "GameObject";
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  vec3 position{0};
  quat rotation{1, 0, 0, 0};
  vec3 scale{1};
  // An index into ScenePlan::nodes, lower than this node's own, or -1 for a root.
  int parent = -1;
  std::vector<int> children;
  std::vector<CompPlan> comps;
};

// Where "/A/B" starts: the scene's roots (root < 0) or a template instance's root.
struct ScopePlan {
  // Stays -1 for a scene's scope, and for a template's until its file has been planned.
  int root = -1;
  std::string root_name;  // the template root's own name, which paths inside the template use
  // Display names of the files already taken into this scope; including one a second time is an
  // error.
  std::vector<std::string> included;
};

constexpr const char* kAnyOther = "instantiate";
// Counts calls of add_object on the stack, so 200 nested objects pass and the next is refused. A
// template instance and the template's root object count as two levels.
constexpr int kMaxDepth = 200;

}  // namespace

struct ScenePlan {
  std::vector<NodePlan> nodes;
  std::vector<int> roots;
  std::vector<ScopePlan> scopes;
  // Holds the parsed documents for as long as the plan lives, since each FieldSet points into
  // their JSON. A file id is an index here.
  std::vector<DocPtr> files;

  // (parent, name) -> first node and how many siblings share the name; made once planning ends.
  struct NameKey {
    int parent;
    // A view of the node's own name string, so nodes must not be added or renamed once the index
    // is made.
    std::string_view name;
    bool operator==(const NameKey&) const = default;
  };
  struct NameKeyHash {
    std::size_t operator()(const NameKey& k) const {
      return std::hash<std::string_view>()(k.name) * 31 + static_cast<std::size_t>(k.parent);
    }
  };
  struct NameHit {
    int first = -1, count = 0;
  };
  std::unordered_map<NameKey, NameHit, NameKeyHash> names;

  void index_names() {
    names.clear();
    names.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // The first sibling of a name sets the index and later ones only raise the count: two roots
      // named Lamp at nodes 3 and 7 give first 3, count 2.
      NameHit& h = names[{nodes[i].parent, nodes[i].name}];
      if (h.count++ == 0) h.first = static_cast<int>(i);
    }
  }

  // A negative id stands for a request made from code and not from a file. The static string lets
  // both cases return a reference that outlives the call.
  const std::string& display(int file) const {
    static const std::string none = kAnyOther;
    return file >= 0 ? files[file]->display : none;
  }

  // The node at a checked path in a scope, or -1 with the reason.
  int find(int scope, std::string_view path, std::string* why) const {
    const ScopePlan& sc = scopes[scope];
    // Drops the leading slash, which the path must have. "/A/B" is then walked as A, and B among
    // the children of A.
    std::string_view rest = path.substr(1);
    int at = -1;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view seg = rest.substr(0, slash);
      // Where the segment starts in the whole path, kept for the message: for B in "/A/B" it is 3,
      // and the first 3 - 1 characters give the parent, "/A".
      const std::size_t seg_at = static_cast<std::size_t>(seg.data() - path.data());
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
      int hit = -1, count = 0;
      // In a template's scope the first segment is compared with the template's own root name and
      // not looked up among siblings. An instance renamed by the scene, or one of several copies,
      // therefore still resolves the paths written inside its template.
      if (at < 0 && sc.root >= 0) {
        if (seg == sc.root_name) hit = sc.root, count = 1;
      } else if (auto it = names.find({at, seg}); it != names.end()) {
        hit = it->second.first;
        count = it->second.count;
      }
      // A name shared by siblings is refused, not settled by taking the first, so a reference
      // cannot change its target when objects are reordered.
      if (count != 1) {
        if (why && count == 0) *why = str("no object at ", path);
        if (why && count > 1) {
          const std::string_view under = path.substr(0, seg_at - 1);
          *why = str("path \"", path, "\" is ambiguous: ", count, " objects named \"", seg, "\" under ",
                     under.empty() ? std::string("the scene root") : std::string(under));
        }
        return -1;
      }
      at = hit;
    }
    return at;
  }
};

namespace {

// True for a relative path with forward slashes whose segments are neither empty nor "." nor "..".
// Template names, include entries and scene names are checked with it before they are joined to
// the data directory.
bool safe_relative(std::string_view p) {
  if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos ||
      p.find('\0') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  // Runs once more when start equals the size, so that a trailing slash is caught: "a/" leaves
  // start at 2, the last segment is empty, and the path is refused.
  while (start <= p.size()) {
    std::size_t slash = p.find('/', start);
    if (slash == std::string_view::npos) slash = p.size();
    const std::string_view seg = p.substr(start, slash - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = slash + 1;
  }
  return true;
}

// Writes a chain for a cycle message, starting where the cycle does: parts a, b, c with from 1 and
// last b give "b -> c -> b".
std::string join(const std::vector<std::string>& parts, std::size_t from, const std::string& last) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += parts[i] + " -> ";
  return out + last;
}

// Reads and parses one file; null after an error in ctx.
DocPtr read_doc(const fs::path& path, std::string display, bool is_template, ValueContext& ctx) {
  // Set before the file is opened, so that read and parse errors name this file and not the one
  // that asked for it.
  ctx.file = display;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ctx.error("", "cannot read the file");
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  auto doc = std::make_shared<SceneDoc>();
  doc->display = std::move(display);
  doc->is_template = is_template;
  try {
    // The third argument keeps exceptions on; both handlers below depend on it.
    doc->root = json::parse(s, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    std::size_t line = 1, col = 1;
    const std::size_t upto = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, s.size());
    for (std::size_t i = 0; i < upto; ++i) {
      if (s[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string what = e.what();
    // Cuts the parser's own prefix, which repeats the position. If the phrase is not there the
    // whole message is kept.
    const std::size_t cut = what.find("syntax error");
    if (cut != std::string::npos) what = what.substr(cut);
    ctx.error("", str("line ", line, ", column ", col, ": malformed JSON: ", what));
    return nullptr;
  } catch (const json::exception& e) {
    // A number beyond a double (1e999) is refused as out of range, without a place in the text.
    ctx.error("", str("malformed JSON: ", e.what()));
    return nullptr;
  }
  return doc;
}

}  // namespace

// ---------------------------------------------------------------- planning

class ScenePlanner {
 public:
  // Keeps references, so the source, plan and context must outlive the planner.
  ScenePlanner(JsonSceneSource& src, ScenePlan& plan, ValueContext& ctx)
      : src_(src), plan_(plan), ctx_(ctx) {}

  void add_scene(std::string_view name) {
    const std::string rel = std::string(name) + ".json";
    DocPtr doc = read_doc(fs::path(src_.dir_) / "scenes" / rel, "scenes/" + rel, false, ctx_);
    // Scope 0 is made even when the file could not be read; the error is then in the context and
    // the plan has no nodes.
    plan_.scopes.push_back({});
    if (!doc) return;
    plan_.scopes[0].included.push_back(doc->display);
    // The chain starts with the scene itself, so a scene that includes its own file is reported as
    // a cycle.
    file_stack_ = {doc->display};
    add_file(doc, -1, 0);
  }

  // A template's objects under parent; the root node, or -1. `file`/`ptr` say who asked for it.
  int add_template(const std::string& name, int parent, int file, const std::string& ptr) {
    // The node returned is already in the plan with its children and components, and the caller
    // lays its overrides on top. On -1 an error has been recorded, which is enough to refuse the
    // load.
    if (!safe_relative(name)) {
      err(file, ptr, str("template names are paths inside data/templates, got \"", name, "\""));
      return -1;
    }
    // Looks through the templates now being expanded, not those already finished, so two instances
    // side by side are fine. If A holds B and B holds A, the stack is A, B and the message ends "A
    // -> B -> A".
    for (std::size_t i = 0; i < template_stack_.size(); ++i) {
      if (template_stack_[i] == name) {
        err(file, ptr,
            str("template \"", name, "\" instantiates itself (", join(template_stack_, i, name), ")"));
        return -1;
      }
    }
    DocPtr doc = template_doc(name, file, ptr);
    if (!doc) return -1;
    // Kept as an index, not a reference: templates nested in this one append to scopes and may
    // move its elements.
    const int scope = static_cast<int>(plan_.scopes.size());
    plan_.scopes.push_back({});
    plan_.scopes[scope].included.push_back(doc->display);
    template_stack_.push_back(name);
    // Includes inside the template form a chain of their own. The asker's chain is put aside and
    // restored afterwards, or its remaining includes would be checked against the wrong files.
    std::vector<std::string> outer_files = std::move(file_stack_);
    file_stack_ = {doc->display};
    std::vector<int> roots = add_file(doc, parent, scope);
    file_stack_ = std::move(outer_files);
    template_stack_.pop_back();
    if (roots.size() != 1) {
      err(file_id(doc), "/objects", str("a template holds exactly one root object, found ", roots.size()));
      // With two or more roots planning goes on with the first, so that mistakes further on are
      // reported in the same load.
      if (roots.empty()) return -1;
    }
    // Taken before the caller applies the instance's "name", so root_name stays the name the
    // template gave itself.
    plan_.scopes[scope].root = roots[0];
    plan_.scopes[scope].root_name = plan_.nodes[roots[0]].name;
    return roots[0];
  }

 private:
  void err(int file, const std::string& ptr, const std::string& what) { at(file).error(ptr, what); }
  // Points the shared context at the file an error belongs to. Planning a nested file changes
  // ctx_.file, so it is set again at each use; the comparison only spares a string copy.
  ValueContext& at(int file) {
    const std::string& name = plan_.display(file);
    if (ctx_.file != name) ctx_.file = name;
    return ctx_;
  }

  // Parsed templates are kept in the source and shared, so instances of one template get the same
  // document and the same file id. A failed read is not kept: a second instance tries again, and
  // dedupe later drops the repeated message.
  DocPtr template_doc(const std::string& name, int file, const std::string& ptr) {
    auto it = src_.template_docs_.find(name);
    if (it != src_.template_docs_.end()) return it->second;
    const fs::path path = fs::path(src_.dir_) / "templates" / (name + ".json");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      err(file, ptr, str("no template named \"", name, "\""));
      return nullptr;
    }
    DocPtr doc = read_doc(path, "templates/" + name + ".json", true, ctx_);
    if (doc) src_.template_docs_.emplace(name, doc);
    return doc;
  }

  // Matches by pointer, not by name. A file read again for another include is a new document and
  // gets its own id.
  int file_id(const DocPtr& doc) {
    for (std::size_t i = 0; i < plan_.files.size(); ++i) {
      if (plan_.files[i] == doc) return static_cast<int>(i);
    }
    plan_.files.push_back(doc);
    return static_cast<int>(plan_.files.size() - 1);
  }

  // Returns the root nodes the file gave, those of its includes first and then its own in array
  // order. An unknown key is recorded without stopping, so the rest of the file is still examined.
  std::vector<int> add_file(const DocPtr& doc, int parent, int scope) {
    const int f = file_id(doc);
    const json& root = doc->root;
    std::vector<int> out;
    if (!root.is_object()) {
      err(f, "", str("expected an object with \"objects\", got ", describe_json(root)));
      return out;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
      if (it.key() != "include" && it.key() != "objects")
        err(f, pointer_key("", it.key()), str("unknown key \"", it.key(), "\""));
    }
    if (auto inc = root.find("include"); inc != root.end()) add_includes(*inc, doc, f, parent, scope, out);
    if (auto objs = root.find("objects"); objs != root.end()) {
      if (!objs->is_array()) {
        err(f, "/objects", str("expected an array of objects, got ", describe_json(*objs)));
        return out;
      }
      for (std::size_t i = 0; i < objs->size(); ++i) {
        const int n = add_object((*objs)[i], parent, pointer_index("/objects", i), f, scope);
        if (n >= 0) out.push_back(n);
      }
    }
    return out;
  }

  // Plans the listed files into the same scope and under the same parent as the including file, so
  // their objects can refer to each other by path. A bad entry is reported and skipped.
  void add_includes(const json& inc, const DocPtr& doc, int f, int parent, int scope, std::vector<int>& out) {
    if (!inc.is_array()) {
      err(f, "/include", str("expected an array of file names, got ", describe_json(inc)));
      return;
    }
    const char* base = doc->is_template ? "templates" : "scenes";
    for (std::size_t i = 0; i < inc.size(); ++i) {
      const std::string p = pointer_index("/include", i);
      if (!inc[i].is_string()) {
        err(f, p, str("expected a file name, got ", describe_json(inc[i])));
        continue;
      }
      const std::string rel = inc[i].get<std::string>();
      if (!safe_relative(rel)) {
        err(f, p, str("include paths are relative to data/", base, " and stay inside it, got \"", rel, "\""));
        continue;
      }
      const std::string display = str(base, "/", rel);
      bool cycle = false;
      // Comes before the duplicate check below: a file on the chain is also in included, and would
      // otherwise be reported without its cycle.
      for (std::size_t k = 0; k < file_stack_.size() && !cycle; ++k) {
        if (file_stack_[k] == display) {
          err(f, p, "include cycle: " + join(file_stack_, k, display));
          cycle = true;
        }
      }
      if (cycle) continue;
      // Fetched afresh for each entry, because add_file may expand templates, which grows scopes
      // and can move this vector.
      auto& included = plan_.scopes[scope].included;
      if (std::find(included.begin(), included.end(), display) != included.end()) {
        err(f, p, str("\"", rel, "\" is already included"));
        continue;
      }
      const fs::path path = fs::path(src_.dir_) / base / rel;
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) {
        err(f, p, str("no file \"", rel, "\" in data/", base));
        continue;
      }
      DocPtr inner = read_doc(path, display, doc->is_template, ctx_);
      if (!inner) continue;
      // Recorded before the file is planned, so an include nested inside it cannot bring it in
      // again.
      plan_.scopes[scope].included.push_back(display);
      file_stack_.push_back(display);
      std::vector<int> roots = add_file(inner, parent, scope);
      file_stack_.pop_back();
      out.insert(out.end(), roots.begin(), roots.end());
    }
  }

  // Appending keeps a parent's index below those of its children, which is the order Assembler
  // builds in. Growth can move the nodes, so callers hold indexes across calls that may add some.
  int new_node(int parent) {
    const int n = static_cast<int>(plan_.nodes.size());
    plan_.nodes.emplace_back();
    plan_.nodes[n].parent = parent;
    if (parent >= 0) {
      plan_.nodes[parent].children.push_back(n);
    } else {
      plan_.roots.push_back(n);
    }
    return n;
  }

  int add_object(const json& j, int parent, const std::string& ptr, int f, int scope) {
    if (depth_ >= kMaxDepth) {
      err(f, ptr, str("objects nest deeper than ", kMaxDepth, " levels"));
      return -1;
    }
    // The counter is raised and lowered here, around the call, so the early returns in
    // add_object_at_depth cannot leave it too high.
    ++depth_;
    const int n = add_object_at_depth(j, parent, ptr, f, scope);
    --depth_;
    return n;
  }

  int add_object_at_depth(const json& j, int parent, const std::string& ptr, int f, int scope) {
    if (!j.is_object()) {
      err(f, ptr, str("expected an object, got ", describe_json(j)));
      return -1;
    }
    int n;
    auto tmpl = j.find("template");
    const bool instance = tmpl != j.end();
    if (instance) {
      if (!tmpl->is_string()) {
        err(f, pointer_key(ptr, "template"), str("expected a template name, got ", describe_json(*tmpl)));
        return -1;
      }
      // The template's nodes are planned before the other keys are read, so those keys change or
      // add to what the template gave.
      n = add_template(tmpl->get<std::string>(), parent, f, pointer_key(ptr, "template"));
      if (n < 0) return -1;
    } else {
      n = new_node(parent);
    }
    // This JSON type iterates its keys in sorted order, not file order. So "children" and
    // "components" are handled before "set", and overrides can reach what the same instance adds.
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const json& v = *it;
      // The pointer is made only where it is kept or reported; most keys read cleanly.
      if (key == "template") {
        continue;
      } else if (key == "name") {
        // Null when the value is not a string. A slash is refused because it separates the
        // segments of a path.
        const std::string* name = v.get_ptr<const std::string*>();
        if (!name || name->empty() || name->find('/') != std::string::npos) {
          if (name) {
            err(f, pointer_key(ptr, key), str("a name is not empty and has no '/', got \"", *name, "\""));
          } else {
            // Called without storage, just to record the usual wrong-type message; the branches
            // for "tag" and "active" do the same.
            read_value(*type_of<std::string>(), nullptr, v, at(f), pointer_key(ptr, key));
          }
          continue;
        }
        plan_.nodes[n].name = *name;
      } else if (key == "tag") {
        if (v.is_string()) {
          plan_.nodes[n].tag = v.get_ref<const std::string&>();
        } else {
          read_value(*type_of<std::string>(), nullptr, v, at(f), pointer_key(ptr, key));
        }
      } else if (key == "layer") {
        // Read into a local first, so a number out of range does not reach the node.
        int layer = 0;
        if (!read_value(*type_of<int>(), &layer, v, at(f), pointer_key(ptr, key))) continue;
        if (layer < 0 || layer > 31) {
          err(f, pointer_key(ptr, key), str("layers are 0..31, got ", layer));
          continue;
        }
        plan_.nodes[n].layer = layer;
      } else if (key == "active") {
        if (v.is_boolean()) {
          plan_.nodes[n].active = v.get<bool>();
        } else {
          read_value(*type_of<bool>(), nullptr, v, at(f), pointer_key(ptr, key));
        }
      } else if (key == "transform") {
        add_transform(v, n, pointer_key(ptr, key), f);
      } else if (key == "components") {
        add_components(v, n, pointer_key(ptr, key), f, scope);
      } else if (key == "children") {
        const std::string p = pointer_key(ptr, key);
        if (!v.is_array()) {
          err(f, p, str("expected an array of objects, got ", describe_json(v)));
          continue;
        }
        // The parent is passed as an index because each child added can move plan_.nodes.
        for (std::size_t i = 0; i < v.size(); ++i) add_object(v[i], n, pointer_index(p, i), f, scope);
      } else if (key == "set" && instance) {
        add_sets(v, n, pointer_key(ptr, key), f, scope);
      } else if (key == "set") {
        err(f, pointer_key(ptr, key),
            "\"set\" is only for template instances; give the fields in \"components\"");
      } else {
        err(f, pointer_key(ptr, key), str("unknown key \"", key, "\""));
      }
    }
    return n;
  }

  // Keys that are absent leave the node as it is: an instance that gives only "position" keeps the
  // rotation and scale of its template.
  void add_transform(const json& v, int n, const std::string& ptr, int f) {
    if (!v.is_object()) {
      err(f, ptr, str("expected {\"position\", \"rotation\", \"scale\"}, got ", describe_json(v)));
      return;
    }
    // The reference holds for the whole loop, since reading a transform adds no nodes.
    NodePlan& node = plan_.nodes[n];
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string p = pointer_key(ptr, it.key());
      if (it.key() == "position") {
        read_value(*type_of<vec3>(), &node.position, *it, at(f), p);
      } else if (it.key() == "rotation") {
        read_value(*type_of<quat>(), &node.rotation, *it, at(f), p);
      } else if (it.key() == "scale") {
        read_value(*type_of<vec3>(), &node.scale, *it, at(f), p);
      } else {
        err(f, p, str("unknown key \"", it.key(), "\" in a transform"));
      }
    }
  }

  // `class_key` names the key that gave the class ("type", or "class" for classes with a field
  // named "type"); empty in overrides, where every key is a field.
  void add_fields(const json& v, CompPlan& comp, const std::string& ptr, int f, int scope,
                  std::string_view class_key) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      // For {"class": "Light", "type": ...} the key "class" is skipped and "type" is read as a
      // field of Light.
      if (!class_key.empty() && key == class_key) continue;
      std::string p = pointer_key(ptr, key);
      // Kept on the component and not as a field, and tested before the field lookup. A later
      // override simply replaces the value.
      if (key == "enabled") {
        read_value(*type_of<bool>(), &comp.enabled, *it, at(f), p);
        continue;
      }
      const FieldDesc* field = comp.cls->record.field(key);
      if (!field) {
        err(f, p, str(comp.cls->name, " has no field \"", key, "\""));
        continue;
      }
      // Stores the address of the value inside the parsed document, so nothing is converted yet;
      // check_fields and Assembler::build read it later. An override carries the file and scope of
      // whoever wrote it, so paths in it start from there and not from the template.
      comp.sets.push_back({field, &*it, std::move(p), f, scope});
    }
  }

  void add_components(const json& v, int n, const std::string& ptr, int f, int scope) {
    if (!v.is_array()) {
      err(f, ptr, str("expected an array of components, got ", describe_json(v)));
      return;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      const json& c = v[i];
      const std::string p = pointer_index(ptr, i);
      if (!c.is_object()) {
        err(f, p, str("expected a component {\"type\": ...}, got ", describe_json(c)));
        continue;
      }
      // "class" names the class when the class has a field of its own called "type" (Light, Image).
      const char* class_key = c.contains("class") ? "class" : "type";
      auto type = c.find(class_key);
      if (type == c.end()) {
        err(f, p, "a component needs \"type\"");
        continue;
      }
      if (!type->is_string()) {
        err(f, pointer_key(p, class_key), str("expected a component type name, got ", describe_json(*type)));
        continue;
      }
      const std::string& type_name = type->get_ref<const std::string&>();
      const ClassInfo* cls = registry::find(type_name);
      if (!cls) {
        err(f, pointer_key(p, class_key), str("unknown component type \"", type_name, "\""));
        continue;
      }
      // A registered class without a create function cannot be made, so it is refused here and not
      // during the build.
      if (!cls->create) {
        err(f, pointer_key(p, class_key), str(type_name, " is abstract and cannot be added"));
        continue;
      }
      CompPlan comp{cls};
      comp.sets.reserve(c.size());
      add_fields(c, comp, p, f, scope, class_key);
      // Added after the components already there. The order matters to add_sets, which takes the
      // first match.
      plan_.nodes[n].comps.push_back(std::move(comp));
    }
  }

  void add_sets(const json& v, int n, const std::string& ptr, int f, int scope) {
    if (!v.is_object()) {
      err(f, ptr, str("expected {\"Class\": {fields}}, got ", describe_json(v)));
      return;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      const std::string p = pointer_key(ptr, key);
      // Splits at the last colon, so object names may contain colons themselves. "Arm/Hand:Light"
      // means the Light on Arm/Hand below the instance; "Light" alone means the one on the
      // instance's root.
      const std::size_t colon = key.rfind(':');
      const std::string child = colon == std::string::npos ? std::string() : key.substr(0, colon);
      const std::string cls_name = colon == std::string::npos ? key : key.substr(colon + 1);
      int target = n;
      if (!child.empty()) {
        std::string why;
        target = find_below(n, child, &why);
        if (target < 0) {
          err(f, p, why);
          continue;
        }
      }
      const ClassInfo* cls = registry::find(cls_name);
      if (!cls) {
        err(f, p, str("unknown component type \"", cls_name, "\""));
        continue;
      }
      auto& comps = plan_.nodes[target].comps;
      // Takes the first component that is the named class or derives from it, so an override may
      // name a base class.
      auto comp =
          std::find_if(comps.begin(), comps.end(), [&](const CompPlan& c) { return c.cls->is_a(*cls); });
      if (comp == comps.end()) {
        err(f, p,
            str("no ", cls_name, " component on ",
                child.empty() ? "the instance's root" : "\"" + child + "\""));
        continue;
      }
      if (!it->is_object()) {
        err(f, p, str("expected an object of ", cls_name, " fields, got ", describe_json(*it)));
        continue;
      }
      // The empty class key makes "type" an ordinary field here, since the class is given by the
      // override's key.
      add_fields(*it, *comp, p, f, scope, "");
    }
  }

  // A descendant of node n by relative path "A/B".
  int find_below(int n, std::string_view rel, std::string* why) {
    // Walks the child lists directly because the name index does not exist until planning ends.
    // The path has no leading slash and starts among the children of n.
    int at = n;
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t slash = rel.find('/', start);
      if (slash == std::string_view::npos) slash = rel.size();
      const std::string_view seg = rel.substr(start, slash - start);
      int hit = -1, count = 0;
      for (int c : plan_.nodes[at].children) {
        if (plan_.nodes[c].name == seg && count++ == 0) hit = c;
      }
      if (count == 0) {
        *why = str("the instance has no object \"", rel, "\"");
        return -1;
      }
      if (count > 1) {
        *why = str("\"", rel, "\" is ambiguous: ", count, " objects named \"", seg, "\"");
        return -1;
      }
      at = hit;
      start = slash + 1;
    }
    return at;
  }

  JsonSceneSource& src_;
  ScenePlan& plan_;
  ValueContext& ctx_;
  std::vector<std::string> file_stack_;      // include chain, for cycles
  std::vector<std::string> template_stack_;  // template chain, for self-instantiation
  int depth_ = 0;                            // children and template nesting, bounded for the stack
};

// ---------------------------------------------------------------- checking

namespace {

bool past(Clock::time_point deadline) { return Clock::now() >= deadline; }

// Reads every field value without storage; references are recorded. True when all are read.
bool check_fields(const ScenePlan& plan, ValueContext& ctx, std::size_t& cursor, Clock::time_point deadline) {
  // No field has file id -2, so the first one sets ctx.file; after that the string is copied only
  // when the file changes.
  int file = -2;
  while (cursor < plan.nodes.size()) {
    for (const CompPlan& comp : plan.nodes[cursor].comps) {
      for (const FieldSet& s : comp.sets) {
        if (s.file != file) ctx.file = plan.display(file = s.file);
        // Scope and file id let check_refs resolve the recorded references later and name the
        // right file.
        ctx.scope = s.scope;
        ctx.file_id = s.file;
        read_value(*s.field->type, nullptr, *s.value, ctx, s.pointer);
      }
    }
    ++cursor;
    // Tested after a whole node, so a call with any nodes left finishes at least one, even on a
    // zero budget, and the cursor moves on.
    if (past(deadline)) break;
  }
  return cursor == plan.nodes.size();
}

// Every recorded reference must name one object that has what the field needs.
bool check_refs(const ScenePlan& plan, ValueContext& ctx, std::size_t& cursor, Clock::time_point deadline) {
  std::string why;
  while (cursor < ctx.deferred.size()) {
    const DeferredRef& d = ctx.deferred[cursor++];
    const int node = plan.find(d.scope, d.path, &why);
    std::string problem;
    if (node < 0) {
      problem = why;
    } else if (d.what != DeferredRef::What::Object) {
      // A call target brings its class with it, while a component field gets it from the field's
      // type. If that gives no class, any component on the object will do.
      const ClassInfo* cls = d.what == DeferredRef::What::CallTarget ? d.cls : field_class(*d.type);
      const auto& comps = plan.nodes[node].comps;
      const bool has =
          cls ? std::any_of(comps.begin(), comps.end(), [&](const CompPlan& c) { return c.cls->is_a(*cls); })
              : !comps.empty();
      if (!has) problem = str("no ", cls ? cls->name : d.type->name, " component on ", d.path);
    }
    if (!problem.empty()) {
      ctx.file = plan.display(d.file_id);
      ctx.error(d.pointer, problem);
    }
    if (past(deadline)) break;
  }
  if (cursor < ctx.deferred.size()) return false;
  // These records were made without storage and have served their purpose; the Assembler gathers
  // its own, with addresses to fill.
  ctx.deferred.clear();
  return true;
}

// Keeps the first of equal lines, in their original order. Repeats arise when a template with a
// mistake is used by several instances, since each reports the same file and pointer.
void dedupe(std::vector<std::string>& lines) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  for (auto& l : lines) {
    if (seen.insert(l).second) out.push_back(std::move(l));
  }
  lines = std::move(out);
}

// ---------------------------------------------------------------- building

// Makes the plan's objects, detached and inert, then resolves their references.
class Assembler {
 public:
  Assembler(World& world, std::shared_ptr<const ScenePlan> plan) : world_(world), plan_(std::move(plan)) {
    // One slot for each plan node, under the same index, so parents and reference targets are
    // found without a search.
    objects_.resize(plan_->nodes.size());
    // A reference may point to an object built later, so references are collected and resolved in
    // finish.
    ctx_.defer = true;
  }
  // Discards a build that was dropped or failed partway. The roots suffice because build attaches
  // each other object under its parent; slots of roots not yet built are empty and skipped.
  ~Assembler() {
    if (finished_) return;
    for (int r : plan_->roots) {
      if (objects_[r]) world_.discard(*objects_[r]);
    }
  }

  // Builds objects until the deadline; true when all are built.
  bool step(Clock::time_point deadline) {
    while (next_ < objects_.size()) {
      build(next_++);
      // Tested after the build, so each call makes at least one object while some remain.
      if (past(deadline)) break;
    }
    return next_ == objects_.size();
  }
  float progress() const {
    return objects_.empty() ? 1.0f : static_cast<float>(next_) / static_cast<float>(objects_.size());
  }
  bool failed() const { return !ctx_.ok(); }
  const std::vector<std::string>& errors() const { return ctx_.errors; }

  // Call it once step has returned true, since a reference can name any object in the plan. The
  // storage addresses point into components made by build, which must still exist.
  std::vector<Ref<GameObject>> finish() {
    std::string why;
    for (const DeferredRef& d : ctx_.deferred) {
      const int node = plan_->find(d.scope, d.path, &why);
      const Ref<GameObject>* obj = node >= 0 ? &objects_[node] : nullptr;
      bool ok = obj && obj->is_set();
      if (ok) {
        switch (d.what) {
          case DeferredRef::What::Object:
            *static_cast<Ref<GameObject>*>(d.storage) = *obj;
            break;
          case DeferredRef::What::Component:
            ok = assign_first_component(*d.type, d.storage, **obj);
            break;
          case DeferredRef::What::CallTarget: {
            Ref<Component> c = first_component_of(**obj, *d.cls);
            ok = static_cast<bool>(c);
            if (ok) *static_cast<Ref<Component>*>(d.storage) = c;
            break;
          }
        }
      }
      // Logged without failing the load. The plan was checked before, but a component the world
      // did not create can still be missing here.
      if (!ok) log::error(str(plan_->display(d.file_id), ": ", d.pointer, ": cannot resolve ", d.path));
    }
    ctx_.deferred.clear();
    // From here on the caller has the objects, and the destructor leaves them alone.
    finished_ = true;
    std::vector<Ref<GameObject>> roots;
    roots.reserve(plan_->roots.size());
    for (int r : plan_->roots) roots.push_back(objects_[r]);
    return roots;
  }

 private:
  void build(std::size_t i) {
    const NodePlan& np = plan_->nodes[i];
    Ref<GameObject> o = world_.create_detached(np.name);
    if (np.tag != "Untagged") o->set_tag(np.tag);
    if (np.layer != 0) o->set_layer(np.layer);
    if (!np.active) world_.set_active(*o, false);
    Transform& t = o->transform();
    t.set_local_position(np.position);
    t.set_local_rotation(np.rotation);
    t.set_local_scale(np.scale);
    // The parent's slot is already filled, because parents come earlier in the plan.
    if (np.parent >= 0) world_.attach_detached(*objects_[np.parent], o);
    for (const CompPlan& cp : np.comps) {
      Ref<Component> c = world_.add_component(*o, *cp.cls);
      if (!c) continue;
      // Done before the fields are read, so a disabled component does not pass through an enabled
      // state while it is being filled.
      if (!cp.enabled) world_.set_enabled(*c, false);
      for (const FieldSet& s : cp.sets) {
        if (s.file != file_) ctx_.file = plan_->display(file_ = s.file);
        ctx_.scope = s.scope;
        ctx_.file_id = s.file;
        // Reads straight into the component's field. When the template and an override both set
        // it, the override comes later in sets and is the last one read.
        read_value(*s.field->type, s.field->address(static_cast<Component*>(c.get())), *s.value, ctx_,
                   s.pointer);
      }
    }
    objects_[i] = std::move(o);
  }

  World& world_;
  std::shared_ptr<const ScenePlan> plan_;
  std::vector<Ref<GameObject>> objects_;
  ValueContext ctx_;
  std::size_t next_ = 0;
  // The file whose name ctx_ now holds. It is a member because one build may be spread over many
  // steps; -2 matches no file id.
  int file_ = -2;
  bool finished_ = false;
};

constexpr auto kNoDeadline = Clock::time_point::max();

void log_all(const std::vector<std::string>& errors) {
  for (const auto& e : errors) log::error(e);
}

// A scene load: plan (at begin), check fields, check references, build; each stage resumes
// where the last step's time ran out.
class JsonSceneBuild : public SceneBuild {
 public:
  // Reading and parsing the files runs on a worker, so a background load does not stall the frame
  // that asks for it. The planner only reads the files and the registry, which no one changes then.
  JsonSceneBuild(JsonSceneSource& src, std::string_view scene)
      : world_(World::get()),
        planning_(std::async(std::launch::async, [this, &src, name = std::string(scene)] {
          // The name was copied into the task, since the caller's view need not last as long as
          // the worker. The source is held by reference and must outlive the planning.
          auto plan = std::make_shared<ScenePlan>();
          ScenePlanner(src, *plan, ctx_).add_scene(name);
          // Run only when planning has ended, because the index holds views of the node names.
          plan->index_names();
          plan_ = std::move(plan);
          // Set after planning, so references are recorded from check_fields onward.
          ctx_.defer = true;
        })) {}

  float step(double budget_seconds) override {
    const auto start = Clock::now();
    // A budget of 1e6 seconds or more means no limit. Very large values thus stay out of the
    // duration cast, where the tick count could overflow.
    const auto deadline = budget_seconds >= 1e6 ? kNoDeadline
                                                : start + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(budget_seconds));
    switch (stage_) {
      case Stage::Planning:
        // With a limit the worker is only polled, and the frame goes on if it is still busy.
        // Without one, get() below waits for it.
        if (deadline != kNoDeadline &&
            planning_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
          return 0;
        }
        try {
          // Rethrows what the worker threw. It also orders the worker's writes to plan_ and ctx_
          // before the reads in the later stages.
          planning_.get();
        } catch (const std::exception& e) {
          log::error(str("load scene: reading the files failed: ", e.what()));
          stage_ = Stage::Failed;
          return 0;
        }
        stage_ = Stage::Fields;
        [[fallthrough]];
      case Stage::Fields:
        if (!check_fields(*plan_, ctx_, cursor_, deadline)) return 0;
        stage_ = Stage::Refs;
        // The cursor counted nodes until now; in the next stage it counts recorded references.
        cursor_ = 0;
        [[fallthrough]];
      case Stage::Refs:
        if (!check_refs(*plan_, ctx_, cursor_, deadline)) return 0;
        // Tested after both checks, so mistakes from planning, fields and references are logged
        // together.
        if (!ctx_.ok()) {
          dedupe(ctx_.errors);
          log_all(ctx_.errors);
          stage_ = Stage::Failed;
          return 0;
        }
        stage_ = Stage::Build;
        // Made only once the plan has no errors, so a load refused by the checks has put nothing
        // in the world.
        assembler_ = std::make_unique<Assembler>(world_, plan_);
        [[fallthrough]];
      case Stage::Build: {
        const bool done = assembler_->step(deadline);
        // Tested before done, since the last object built may be the one that failed. What was
        // made is discarded when this build, and the Assembler with it, is destroyed.
        if (assembler_->failed()) {
          log_all(assembler_->errors());
          stage_ = Stage::Failed;
          return 0;
        }
        // Held below 1 so that 1 means Built. With 1999 of 2000 objects made the fraction is
        // 0.9995, and 0.999 is returned.
        if (!done) return std::min(assembler_->progress(), 0.999f);
        stage_ = Stage::Built;
        return 1;
      }
      case Stage::Built:
        return 1;
      case Stage::Failed:
        return 0;
    }
    return 0;
  }

  bool failed() const override { return stage_ == Stage::Failed; }

  std::vector<Ref<GameObject>> finish() override {
    // Returns an empty list unless step has reached 1.
    if (stage_ != Stage::Built) return {};
    return assembler_->finish();
  }

 private:
  enum class Stage { Planning, Fields, Refs, Build, Built, Failed };
  World& world_;
  ValueContext ctx_;
  std::shared_ptr<const ScenePlan> plan_;
  std::unique_ptr<Assembler> assembler_;
  std::future<void> planning_;  // declared after what it fills: joined before they go
  Stage stage_ = Stage::Planning;
  std::size_t cursor_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- the source

JsonSceneSource::JsonSceneSource(std::string data_dir) : dir_(std::move(data_dir)) {
  const fs::path root = fs::path(dir_) / "templates";
  std::error_code ec;
  // A data directory without templates is allowed and logs nothing.
  if (!fs::is_directory(root, ec)) return;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
    // The path below templates without its extension, with forward slashes on all platforms:
    // templates/props/Lamp.json becomes "props/Lamp", the form a "template" key uses.
    std::string name = fs::relative(it->path(), root, ec).replace_extension().generic_string();
    if (ec || name.empty()) continue;
    template_names_.push_back(name);
  }
  // Directory order is unspecified, so sorting makes the prefabs register in the same order on
  // each run.
  std::sort(template_names_.begin(), template_names_.end());
  for (const auto& name : template_names_) {
    // Gets just its name here; build_prefab reads the file behind it at the first use.
    auto prefab = std::make_shared<Prefab>();
    prefab->set_name(name);
    assets::add(Prefab::kAssetKind, Ref<Asset>(std::static_pointer_cast<Asset>(prefab)));
  }
}

JsonSceneSource::~JsonSceneSource() = default;

bool JsonSceneSource::exists(std::string_view scene) const {
  if (!safe_relative(scene)) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::path(dir_) / "scenes" / (std::string(scene) + ".json"), ec);
}

// Returns null after logging when there is no such scene. Mistakes inside the file show up later,
// through step and failed.
std::unique_ptr<SceneBuild> JsonSceneSource::begin(std::string_view scene) {
  if (!exists(scene)) {
    log::error(str("load scene: there is no scene file for \"", scene, "\""));
    return nullptr;
  }
  return std::make_unique<JsonSceneBuild>(*this, scene);
}

// Plans and checks a template at its first use and keeps the result under its name, failures
// included, so a broken template is not planned again at each call.
Ref<GameObject> JsonSceneSource::build_prefab(const Prefab& prefab) {
  const std::string& name = prefab.name();
  auto it = templates_.find(name);
  if (it == templates_.end()) {
    TemplateEntry entry;
    auto plan = std::make_shared<ScenePlan>();
    ValueContext ctx;
    ctx.defer = true;
    // An empty scope 0 stands where a scene's would be, so the template gets scope 1, as
    // add_template appends its own.
    plan->scopes.push_back({});
    // Parent -1 puts the template's root among the plan's roots, and file -1 makes messages about
    // the request itself begin with "instantiate".
    ScenePlanner(*this, *plan, ctx).add_template(name, -1, -1, "");
    plan->index_names();
    std::size_t cursor = 0;
    // The results of both checks can be ignored: without a deadline they run to the end, and
    // mistakes are in ctx.
    check_fields(*plan, ctx, cursor, kNoDeadline);
    cursor = 0;
    check_refs(*plan, ctx, cursor, kNoDeadline);
    if (!ctx.ok() || plan->roots.empty()) {
      dedupe(ctx.errors);
      log_all(ctx.errors);
      entry.failed = true;
    } else {
      entry.plan = std::move(plan);
    }
    it = templates_.emplace(name, std::move(entry)).first;
    if (it->second.failed) {
      log::error(str("instantiate: template \"", name, "\" has errors; nothing is made"));
      return {};
    }
  } else if (it->second.failed) {
    log::error(
        str("instantiate: template \"", name, "\" has errors (logged at its first use); nothing is made"));
    return {};
  }
  // The plan is shared and const, while each call has its own Assembler and objects, so one plan
  // serves many instances. On the failure return below, the destructor discards what was built.
  Assembler assembler(World::get(), it->second.plan);
  assembler.step(kNoDeadline);
  if (assembler.failed()) {
    log_all(assembler.errors());
    return {};
  }
  std::vector<Ref<GameObject>> roots = assembler.finish();
  // A plan that passed has exactly one root, since add_template records an error for any other
  // number.
  return roots.empty() ? Ref<GameObject>() : roots[0];
}

}  // namespace mf::engine
