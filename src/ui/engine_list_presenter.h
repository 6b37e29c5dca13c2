#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "platform/win32/windows_api.h"
#include "ui/painted_controls.h"

namespace kst::ui {

// The Installs page's list of editors, in the catalogue's order, and which
// one is selected. The selection is an editor, known by its executable: it
// stays on that editor through a refresh and a change of the catalogue
// around it.
class EngineListPresenter {
 public:
  HWND create(HWND window, int id);
  HWND list() const { return list_; }

  // Fills the list; the editor selected before stays selected while it is
  // registered, else the first row is.
  void show(const std::vector<EngineEntry>& engines);
  // The catalogue index of the selected editor (of none: the largest index).
  std::size_t selected() const;
  void select(std::size_t index);
  // Selects the editor registered with this executable (compared as the
  // catalogue compares paths); false when none is.
  bool select_executable(const std::wstring& executable, const std::vector<EngineEntry>& engines);

  // What the list's row asks to be drawn; none for a row that names no editor.
  std::optional<CardModel> card(const DRAWITEMSTRUCT& item, const std::vector<EngineEntry>& engines,
                                bool checked) const;
  std::optional<CardModel> card_of_row(std::size_t row, const std::vector<EngineEntry>& engines,
                                       bool checked) const;

  // Takes the sizes measured for these executables (an editor the Hub
  // installed has one; others none) and draws the rows again: each card of
  // such an editor names its size beside its name.
  void show_sizes(const std::vector<std::wstring>& executables,
                  const std::vector<std::optional<std::uint64_t>>& sizes);
  // The size last measured for this executable; none before it arrives.
  std::optional<std::uint64_t> size_of(const std::wstring& executable) const;

 private:
  HWND list_ = nullptr;
  // The executable of each row's editor, as it was when the list was filled.
  std::vector<std::wstring> row_executables_;
  // The sizes measured, by executable as written when measured.
  std::map<std::wstring, std::uint64_t> sizes_;
};

// The index of the editor registered with this executable; none when no
// editor is (or the executable is empty).
std::optional<std::size_t> engine_with_executable(const std::vector<EngineEntry>& engines,
                                                  const std::wstring& executable);

}  // namespace kst::ui
