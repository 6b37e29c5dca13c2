#include "catalogue/path_equality.h"

#include <string>
#include <vector>

namespace kst {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A path taken apart: root name (separators written as "\"), root separator,
// and the elements after it; a trailing separator adds one empty element.
struct PathParts {
  std::wstring root_name;
  bool root_separator = false;
  std::vector<std::wstring_view> elements;

  bool operator==(const PathParts&) const = default;
};

PathParts split_path(std::wstring_view path) {
  PathParts parts;
  std::size_t i = 0;
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':') {
    parts.root_name = path.substr(0, 2);
    i = 2;
  } else if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
    // Network prefix: two separators and the name up to the next separator.
    i = 2;
    while (i < path.size() && !is_separator(path[i])) {
      ++i;
    }
    parts.root_name = L"\\\\";
    parts.root_name += path.substr(2, i - 2);
  }
  if (i < path.size() && is_separator(path[i])) {
    parts.root_separator = true;
    while (i < path.size() && is_separator(path[i])) {
      ++i;
    }
  }
  while (i < path.size()) {
    const std::size_t start = i;
    while (i < path.size() && !is_separator(path[i])) {
      ++i;
    }
    parts.elements.push_back(path.substr(start, i - start));
    if (i < path.size()) {
      while (i < path.size() && is_separator(path[i])) {
        ++i;
      }
      if (i == path.size()) {
        parts.elements.emplace_back();  // the trailing separator
      }
    }
  }
  return parts;
}

}  // namespace

bool paths_lexically_equal(std::wstring_view a, std::wstring_view b) {
  return split_path(a) == split_path(b);
}

std::wstring lexical_path_key(std::wstring_view path) {
  const PathParts parts = split_path(path);
  // Elements hold no separator, so "\" between them (and after the root)
  // cannot be confused with their text; an empty last element (a trailing
  // separator) leaves a trailing "\". The root name comes first and ends
  // where the first "|" is: no path element holds one on Windows, and the
  // marker keeps a root-less path apart from a root name anyway.
  std::wstring key = parts.root_name;
  key += L'|';
  if (parts.root_separator) {
    key += L'\\';
  }
  for (std::size_t i = 0; i < parts.elements.size(); ++i) {
    if (i > 0) {
      key += L'\\';
    }
    key += parts.elements[i];
  }
  return key;
}

}  // namespace kst
