// Bytes the terminal layer writes per frame, for the program's own screens (built with the
// console on a scripted terminal), in each colour mode:
//   first_frame   the main menu drawn in full, as at start or after a resize
//   typed_char    one character typed at the menu prompt (the line editor's echo)
//   window_open   a message window (report_done) opened over the menu
//   window_remove that window removed again
//   input_error_open / input_error_remove   the "ОШИБКА ВВОДА" round trip of choice 8,
//                 which also clears and redraws the menu
// The counters are bytes per frame; the time is that of computing the frame. Goal: a typed
// character costs at most 32 bytes.
// mode: 0 truecolor, 1 sixteen colours, 2 eight colours with bold, 3 none.

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/message_windows.hpp"
#include "support/program_calls.hpp"
#include "support/scripted_terminal.hpp"
#include "terminal/frame_writer.hpp"
#include "text/cp866.hpp"

namespace {

using namespace applicants;
using namespace applicants::literals;

struct Frame {
  Screen screen;
  std::optional<Position> cursor;
};

struct Frames {
  Frame menu, typed;                           // the prompt, then "1" typed
  Frame window, after_window;                  // report_done over the menu, then gone
  Frame typed_eight, input_error, menu_again;  // "8" typed, Enter, a key
};

void open_main_window(Console& console) {
  console.open_window({1, colours::kMain, "СПИСОК АБИТУРЬЕНТОВ"_cp866, kFullScreen});
  console.clear_window();
}

// Runs `body` until the key script runs out; returns every frame the terminal was shown.
template <typename Body>
std::vector<Frame> shown(ScriptedTerminal& term, Body body) {
  try {
    body();
  } catch (const ScriptExhausted&) {
  }
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < term.screens().size(); ++i) {
    frames.push_back({term.screens()[i], term.cursors()[i]});
  }
  return frames;
}

Frames build_frames() {
  Frames f;
  {
    ScriptedTerminal term("1");
    Console console(term);
    Bases bases;
    open_main_window(console);
    const auto frames = shown(term, [&] { test::main_menu(console, bases); });
    f.menu = frames.at(0);
    f.typed = frames.at(1);
    // The menu stays on the screen; a message window over it and its removal.
    term.type("x");
    const auto more = shown(term, [&] {
      report_done(console);
      console.read_char();
    });
    f.window = more.at(frames.size());
    f.after_window = more.back();
  }
  {
    ScriptedTerminal term("8<Enter>x");
    Console console(term);
    Bases bases;
    open_main_window(console);
    const auto frames = shown(term, [&] { test::main_menu(console, bases); });
    f.typed_eight = frames.at(1);
    f.input_error = frames.at(2);
    f.menu_again = frames.back();
  }
  return f;
}

const Frames& frames() {
  static const Frames f = build_frames();
  return f;
}

ColorMode mode_of(const benchmark::State& state) {
  constexpr ColorMode kModes[] = {ColorMode::kTrueColor, ColorMode::k16, ColorMode::k8,
                                  ColorMode::kNone};
  return kModes[state.range(0)];
}

void set_bytes(benchmark::State& state, const char* name, std::size_t bytes) {
  state.counters[name] = benchmark::Counter(static_cast<double>(bytes));
}

void BM_FirstFrame(benchmark::State& state) {
  const Frames& f = frames();
  FrameWriter writer(mode_of(state));
  std::string out;
  for (auto _ : state) {
    writer.invalidate();
    out.clear();
    writer.frame_into(out, f.menu.screen, f.menu.cursor);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, "first_frame", out.size());
}

// Alternates two frames, so each iteration computes a real difference both ways; the
// counter is the bytes of the step from `from` to `to`.
void alternate(benchmark::State& state, const Frame& from, const Frame& to, const char* name,
               const char* back_name) {
  FrameWriter writer(mode_of(state));
  writer.frame(from.screen, from.cursor);
  std::string there, back;
  for (auto _ : state) {
    there.clear();
    writer.frame_into(there, to.screen, to.cursor);
    back.clear();
    writer.frame_into(back, from.screen, from.cursor);
    benchmark::DoNotOptimize(there.data());
    benchmark::DoNotOptimize(back.data());
  }
  set_bytes(state, name, there.size());
  if (back_name != nullptr) set_bytes(state, back_name, back.size());
}

void BM_TypedChar(benchmark::State& state) {
  const Frames& f = frames();
  // As typed after the menu was drawn in full (the colours still those of the frame's last
  // cell), then typed again once the text colours are set.
  FrameWriter writer(mode_of(state));
  writer.frame(f.menu.screen, f.menu.cursor);
  set_bytes(state, "typed_char_after_full_frame",
            writer.frame(f.typed.screen, f.typed.cursor).size());
  alternate(state, f.menu, f.typed, "typed_char", "erased_char");
}

void BM_MessageWindow(benchmark::State& state) {
  const Frames& f = frames();
  alternate(state, f.after_window, f.window, "window_open", "window_remove");
}

void BM_InputErrorWindow(benchmark::State& state) {
  const Frames& f = frames();
  FrameWriter writer(mode_of(state));
  writer.frame(f.typed_eight.screen, f.typed_eight.cursor);
  std::size_t open = 0, remove = 0;
  std::string out;
  for (auto _ : state) {
    out.clear();
    writer.frame_into(out, f.input_error.screen, f.input_error.cursor);
    open = out.size();
    out.clear();
    writer.frame_into(out, f.menu_again.screen, f.menu_again.cursor);
    remove = out.size();
    out.clear();
    writer.frame_into(out, f.typed_eight.screen, f.typed_eight.cursor);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, "input_error_open", open);
  set_bytes(state, "input_error_remove", remove);
}

BENCHMARK(BM_FirstFrame)->ArgName("mode")->DenseRange(0, 3);
BENCHMARK(BM_TypedChar)->ArgName("mode")->DenseRange(0, 3);
BENCHMARK(BM_MessageWindow)->ArgName("mode")->DenseRange(0, 3);
BENCHMARK(BM_InputErrorWindow)->ArgName("mode")->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
