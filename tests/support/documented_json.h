#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_document.h"

// The README's account of what kestrune-hub prints with --json, read back so
// that a test can hold the program's real output against it.
namespace kst::testing {

// One documented object: each field (nested ones written with dots,
// "error.code") and its documented type ("string", "number or null").
using DocumentedShape = std::map<std::string, std::string>;

struct DocumentedJson {
  // Under each heading of the section ("`kestrune-hub projects --json`"),
  // the shapes of its tables, in order.
  std::map<std::string, std::vector<DocumentedShape>> shapes;
  // The exit codes the section's table lists.
  std::vector<int> exit_codes;
};

// Reads the section "Scripting: JSON output and exit codes" of a README's
// text; nothing when it has no such section.
std::optional<DocumentedJson> read_documented_json(std::string_view readme);

// The JSON documents in a program's output: a line that starts an array
// ("[") runs to the line that closes it ("]"), every other line that is
// not empty is one document of its own. Nothing when one of them is not
// valid JSON.
std::optional<std::vector<platform::JsonValue>> json_documents(std::string_view output);

// Every member of an object at any depth, named with dots, and its kind.
std::map<std::string, platform::JsonValue::Kind> json_fields(const platform::JsonValue& object);

// Why the object's fields are not exactly the shape's, with the documented
// types; empty when they are.
std::string shape_mismatch(const DocumentedShape& shape,
                           const std::map<std::string, platform::JsonValue::Kind>& fields);

}  // namespace kst::testing
