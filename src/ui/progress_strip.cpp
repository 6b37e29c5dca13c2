/*
 * Drives an owner-drawn static child of a parent window as a progress bar. create stores the
 * parent and the timer id; show records each report and starts the parent's timer when an
 * indeterminate stage begins, or stops it when a measured one follows. advance moves the block on
 * each tick, and draw paints either the sliding block or the bar filled to the percentage.
 */
#include "ui/progress_strip.h"

#include <algorithm>

#include "ui/painted_controls.h"
#include "ui/window_controls.h"

namespace kst::ui {

namespace {

constexpr DWORD kProgressStripStyle = WS_CHILD | SS_OWNERDRAW;  // hidden until an install runs
constexpr UINT kAnimationPeriodMs = 30;
constexpr int kAnimationStep = 8;

}  // namespace

void ProgressStrip::create(HWND parent, int id, UINT_PTR timer_id) {
  parent_ = parent;
  timer_id_ = timer_id;
  strip_ = create_child_control(parent, L"STATIC", L"", kProgressStripStyle, id);
}

void ProgressStrip::set_visible(bool visible) {
  set_control_visible(strip_, visible);
  percent_ = 0;
  indeterminate_ = false;
  stop_animation();
  phase_ = 0;
  repaint();
}

void ProgressStrip::show(int percent, bool indeterminate) {
  percent_ = percent;
  const bool was_indeterminate = indeterminate_;
  indeterminate_ = indeterminate;
  // The timer_ check keeps a second SetTimer from starting while one already runs.
  if (indeterminate_ && !was_indeterminate && timer_ == 0) {
    phase_ = 0;
    timer_ = SetTimer(parent_, timer_id_, kAnimationPeriodMs, nullptr);
  } else if (!indeterminate_ && was_indeterminate) {
    stop_animation();
  }
  repaint();
}

void ProgressStrip::advance() {
  if (indeterminate_) {
    phase_ += kAnimationStep;
    repaint();
  }
}

void ProgressStrip::stop_animation() {
  if (timer_ != 0) {
    KillTimer(parent_, timer_);
    timer_ = 0;
  }
}

void ProgressStrip::repaint() const { InvalidateRect(strip_, nullptr, FALSE); }

void ProgressStrip::draw(const DRAWITEMSTRUCT& item) const {
  const RECT& rect = item.rcItem;
  const Palette colours = current_palette();
  fill_rect(item.hDC, rect, colours.panel);
  const int width = rect.right - rect.left;
  if (width <= 0) {
    return;
  }
  if (indeterminate_) {
    // A block a quarter of the strip wide slides in at the left edge, crosses
    // and leaves at the right edge.
    const int block = width / 4;
    const int period = width + block;
    // For width 200: block 50, period 250. Phase 260 gives position 10, so the block is clipped to
    // [left, left+10] as it enters.
    const int position = phase_ % period;
    const LONG left = std::max<LONG>(rect.left + position - block, rect.left);
    const LONG right = std::min<LONG>(rect.left + position, rect.right);
    if (right > left) {
      fill_rect(item.hDC, {left, rect.top, right, rect.bottom}, colours.accent);
    }
    return;
  }
  if (percent_ < 1) {
    return;
  }
  // For width 200 and 37 percent, this fills 74 pixels; below 1 pixel nothing is drawn.
  const int filled = width * percent_ / 100;
  if (filled >= 1) {
    fill_rect(item.hDC, {rect.left, rect.top, rect.left + filled, rect.bottom}, colours.accent);
  }
}

}  // namespace kst::ui
