/*
 * Reads from a README the documented JSON shapes and exit codes of the scripting section, splits
 * program output into JSON documents, and compares an object's fields with a documented shape.
 * read_documented_json walks the Markdown tables under the section's third-level headings;
 * json_fields flattens an object into dotted paths and kinds, and shape_mismatch reports fields
 * that are undocumented, of another kind, or missing.
 */
#include "support/documented_json.h"

#include <cstdlib>

namespace kst::testing {

namespace {

using Kind = platform::JsonValue::Kind;

// Splits on LF and drops one CR at a line's end; the views point into text, which must outlive
// them, and text ending in LF gives no empty last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// The cells of a table row "| a | b | c |".
std::vector<std::string_view> cells_of(std::string_view row) {
  std::vector<std::string_view> cells;
  // Starts after the leading bar and ends at the last bar: "| a | b |" gives a and b.
  std::size_t start = 1;
  while (start < row.size()) {
    const std::size_t bar = row.find('|', start);
    if (bar == std::string_view::npos) {
      break;
    }
    cells.push_back(trimmed(row.substr(start, bar - start)));
    start = bar + 1;
  }
  return cells;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean";
    case Kind::number:
      return "number";
    case Kind::string:
      return "string";
    case Kind::array:
      return "array";
    case Kind::object:
      return "object";
  }
  return "?";
}

// "string or null" allows a string and null.
bool type_allows(const std::string& type, Kind kind) {
  const std::string name = kind_name(kind);
  // For "string or null", string matches the start and null the end.
  return type == name || type.starts_with(name + " or ") || type.ends_with(" or " + name);
}

void add_fields(const platform::JsonValue& object, const std::string& prefix,
                std::map<std::string, Kind>& fields) {
  for (const auto& [key, value] : object.members) {
    std::string path = prefix;
    if (!path.empty()) {
      path += '.';
    }
    path += key;
    // The object itself is recorded too, then its members: {"a":{"b":1}} gives a as object and a.b
    // as number; arrays are not entered.
    fields[path] = value.kind;
    if (value.is_object()) {
      add_fields(value, path, fields);
    }
  }
}

}  // namespace

std::optional<DocumentedJson> read_documented_json(std::string_view readme) {
  DocumentedJson documented;
  bool in_section = false;
  bool found = false;
  std::string heading;
  bool in_table = false;
  for (const std::string_view line : lines_of(readme)) {
    if (line.starts_with("## ")) {
      // Any other second-level heading ends the section; found stays true once the section was
      // seen.
      in_section = line == "## Scripting: JSON output and exit codes";
      found = found || in_section;
      continue;
    }
    if (!in_section) {
      continue;
    }
    if (line.starts_with("### ")) {
      heading = std::string(line.substr(4));
      in_table = false;
      continue;
    }
    if (!line.starts_with("|")) {
      in_table = false;
      continue;
    }
    const std::vector<std::string_view> cells = cells_of(line);
    if (cells.size() < 2 || cells[0].starts_with("---")) {
      continue;
    }
    if (cells[0] == "Field" || cells[0] == "Code") {
      if (cells[0] == "Field") {
        // Each Field header opens a new shape under the current heading, so one heading may hold
        // several shapes.
        documented.shapes[heading].emplace_back();
      }
      in_table = cells[0] == "Field";
      continue;
    }
    // Field names are in backticks, and the second cell holds the type.
    if (in_table && cells[0].size() > 2 && cells[0].front() == '`' && cells[0].back() == '`') {
      documented.shapes[heading].back()[std::string(cells[0].substr(1, cells[0].size() - 2))] =
          std::string(cells[1]);
    } else if (!in_table) {
      // Rows of any other table in the section, such as the one under a Code header, are read as
      // exit codes; atoi gives 0 for text that is no number.
      documented.exit_codes.push_back(std::atoi(std::string(cells[0]).c_str()));
    }
  }
  // Only a missing section gives nullopt; a section without tables gives an empty result.
  if (!found) {
    return std::nullopt;
  }
  return documented;
}

std::optional<std::vector<platform::JsonValue>> json_documents(std::string_view output) {
  std::vector<platform::JsonValue> documents;
  std::string array;
  bool in_array = false;
  for (const std::string_view line : lines_of(output)) {
    if (in_array) {
      array.append(line).append("\n");
      // A multi-line array ends at a line that is exactly a closing bracket.
      in_array = line != "]";
    } else if (line == "[" || line == "[]") {
      array = std::string(line) + "\n";
      in_array = line == "[";
    } else if (!trimmed(line).empty()) {
      // Any other non-blank line is taken as one whole document.
      array = std::string(line);
    } else {
      continue;
    }
    if (!in_array) {
      std::optional<platform::JsonValue> document = platform::parse_json(array);
      if (!document) {
        return std::nullopt;
      }
      documents.push_back(std::move(*document));
    }
  }
  // An array never closed, like any document that does not parse, makes the whole output
  // unreadable.
  if (in_array) {
    return std::nullopt;
  }
  return documents;
}

std::map<std::string, Kind> json_fields(const platform::JsonValue& object) {
  std::map<std::string, Kind> fields;
  add_fields(object, "", fields);
  return fields;
}

// An empty result means the shape matches; each problem ends with "; ".
std::string shape_mismatch(const DocumentedShape& shape, const std::map<std::string, Kind>& fields) {
  std::string problems;
  for (const auto& [field, kind] : fields) {
    const auto documented = shape.find(field);
    if (documented == shape.end()) {
      problems += "undocumented field " + field + "; ";
    } else if (!type_allows(documented->second, kind)) {
      problems += field + " is " + kind_name(kind) + ", documented as " + documented->second + "; ";
    }
  }
  for (const auto& [field, type] : shape) {
    if (fields.count(field) == 0) {
      problems += "missing field " + field + "; ";
    }
  }
  return problems;
}

}  // namespace kst::testing
