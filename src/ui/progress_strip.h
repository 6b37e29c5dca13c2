#pragma once

#include "platform/win32/windows_api.h"

// The install dialog's thin progress strip: a bar filled to the reported
// percentage, or, while a stage has no measurable progress, a block that
// slides across it on a timer.
namespace kst::ui {

class ProgressStrip {
 public:
  // Creates the strip, hidden, as an owner-drawn child of parent with the id;
  // the timer that moves the block is the parent's, with timer_id.
  void create(HWND parent, int id, UINT_PTR timer_id);

  HWND window() const { return strip_; }
  int percent() const { return percent_; }
  bool indeterminate() const { return indeterminate_; }

  // Shows or hides the strip; either way it starts again at 0, determinate.
  void set_visible(bool visible);

  // Takes one report: the block starts moving when a stage without
  // measurable progress begins and stops when a measured one follows.
  void show(int percent, bool indeterminate);

  // The parent's timer ticked: the block moves on.
  void advance();

  void draw(const DRAWITEMSTRUCT& item) const;

  // Stops the parent's timer, if it runs (before the parent goes).
  void stop_animation();

 private:
  void repaint() const;

  HWND strip_ = nullptr;
  HWND parent_ = nullptr;
  UINT_PTR timer_id_ = 0;
  UINT_PTR timer_ = 0;  // 0 when no timer runs
  int percent_ = 0;
  bool indeterminate_ = false;
  int phase_ = 0;  // where the block is, in pixels
};

}  // namespace kst::ui
