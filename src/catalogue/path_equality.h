#pragma once

#include <string>
#include <string_view>

namespace kst {

// Whether two paths are written the same, compared as Windows paths whatever
// the build: the root names (a drive such as C: or a network prefix such as
// \\server) match, both or neither have a root separator, and the remaining
// elements match in order. "\" and "/" are the same separator and a run of
// separators counts as one; characters are compared exactly (case matters);
// a trailing separator counts (C:\a\ differs from C:\a). Nothing is resolved:
// no "." or "..", no absolute paths, no links.
bool paths_lexically_equal(std::wstring_view a, std::wstring_view b);

// One text per way of writing a path: two paths are lexically equal exactly
// when their keys are, so that many paths are matched through a hash set
// rather than pair by pair.
std::wstring lexical_path_key(std::wstring_view path);

}  // namespace kst
