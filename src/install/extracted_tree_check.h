#pragma once

#include <string>

namespace kst {

// Looks at everything an extraction put into folder, following no link: a
// link (or, on Windows, any reparse point) must name its target relative to
// itself and lead to something that exists inside the folder, and nothing but
// files, folders and such links may stand there.
// Empty when all is well; otherwise the install's failure text, naming the
// first entry that is not.
std::wstring check_extracted_tree(const std::wstring& folder);

// Whether path (a file the install found) is a regular file, no link, whose
// real path lies inside folder.
bool is_regular_file_inside(const std::wstring& path, const std::wstring& folder);

}  // namespace kst
