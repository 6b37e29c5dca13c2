/*
 * Keeps the Installs page's owner-drawn list of editors in step with the catalogue, and turns each
 * row into a card to draw. show records each row's executable, so the selection can follow its
 * editor through a refill. card_of_row builds a card from the catalogue entry and the size last
 * given to show_sizes, which repaints the list. Lookups by executable use the catalogue's lexical
 * path comparison, but sizes are matched by the exact string.
 */
#include "ui/engine_list_presenter.h"

#include "catalogue/engine_version.h"
#include "catalogue/path_equality.h"
#include "hub/entry_lookup.h"
#include "install/editor_uninstall.h"
#include "ui/window_controls.h"

namespace kst::ui {

HWND EngineListPresenter::create(HWND window, int id) {
  list_ = create_card_list(window, id);
  return list_;
}

void EngineListPresenter::show(const std::vector<EngineEntry>& engines) {
  // Read before row_executables_ is replaced, since the old rows name the selected editor. An
  // out-of-range index, as when nothing is selected, leaves selected empty.
  const std::size_t row = selected_index(list_);
  const std::wstring selected = row < row_executables_.size() ? row_executables_[row] : std::wstring();
  row_executables_.clear();
  row_executables_.reserve(engines.size());
  for (const EngineEntry& engine : engines) {
    row_executables_.push_back(engine.editor_exe_path);
  }
  // As the project list: the editor, else the row that took its place.
  std::optional<std::size_t> keep = engine_with_executable(engines, selected);
  // When the editor has gone, the same position is kept: if row 2's editor was removed, row 2 now
  // holds the one after it. With nothing selected before, keep stays empty.
  if (!keep && !selected.empty()) {
    keep = row;
  }
  fill_list(list_, engines.size(), keep);
}

std::size_t EngineListPresenter::selected() const { return selected_index(list_); }

void EngineListPresenter::select(std::size_t index) { SendMessageW(list_, LB_SETCURSEL, index, 0); }

bool EngineListPresenter::select_executable(const std::wstring& executable,
                                            const std::vector<EngineEntry>& engines) {
  const std::optional<std::size_t> index = find_registered_editor(engines, executable);
  if (index) {
    select(*index);
  }
  return index.has_value();
}

std::optional<CardModel> EngineListPresenter::card(const DRAWITEMSTRUCT& item,
                                                   const std::vector<EngineEntry>& engines,
                                                   bool checked) const {
  return card_of_row(item.itemID, engines, checked);
}

std::optional<CardModel> EngineListPresenter::card_of_row(std::size_t row,
                                                          const std::vector<EngineEntry>& engines,
                                                          bool checked) const {
  // An owner-drawn list asks for row -1 (UINT) when it is empty: no card.
  if (row >= engines.size()) {
    return std::nullopt;
  }
  const EngineEntry& engine = engines[row];
  const std::optional<std::uint64_t> size = size_of(engine.editor_exe_path);
  // Only an editor with a measured size names it in the title, after a middle dot; the others show
  // their bare display name.
  return CardModel{size ? engine.display_name + L"  \u00b7  " + size_text(*size) : engine.display_name,
                   engine_version_display_text(engine.engine_version),
                   checked,
                   engine.available,
                   L"AVAILABLE",
                   false,
                   engine.editor_exe_path,
                   {}};
}

void EngineListPresenter::show_sizes(const std::vector<std::wstring>& executables,
                                     const std::vector<std::optional<std::uint64_t>>& sizes) {
  // Replaced whole: an executable left out of this call loses its size, as does one whose size is
  // empty. Only pairs up to the shorter vector count.
  sizes_.clear();
  for (std::size_t i = 0; i < executables.size() && i < sizes.size(); ++i) {
    if (sizes[i]) {
      sizes_[executables[i]] = *sizes[i];
    }
  }
  // TRUE erases the background, so every row is drawn again with its new title.
  InvalidateRect(list_, nullptr, TRUE);
}

std::optional<std::uint64_t> EngineListPresenter::size_of(const std::wstring& executable) const {
  const auto found = sizes_.find(executable);
  return found == sizes_.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
}

std::optional<std::size_t> engine_with_executable(const std::vector<EngineEntry>& engines,
                                                  const std::wstring& executable) {
  // An empty executable matches nothing, and the first match wins.
  for (std::size_t i = 0; i < engines.size() && !executable.empty(); ++i) {
    if (paths_lexically_equal(engines[i].editor_exe_path, executable)) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace kst::ui
