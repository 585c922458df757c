#pragma once
// The file layer a save goes through where the operator may name a terminal: lines written
// in place to a terminal are shown as the CP866 glyphs of their bytes (UTF-8), so that no
// byte of a data file reaches it as a control code. Files, pipes and other devices get the
// data file's own bytes. Every other call goes to the wrapped layer unchanged.

#include <memory>
#include <string>

#include "file_layer.hpp"

namespace applicants {

class TerminalGlyphLayer : public FileLayerDecorator {
 public:
  using FileLayerDecorator::FileLayerDecorator;

  // A terminal opened here is one whose lines are shown as glyphs: each whole line written
  // (up to its LF) as glyphs followed by CR LF, the rest kept for the next write or the
  // close; all of a write counts as written once its glyphs are.
  Opened open_in_place(const std::string& path) override;
};

}  // namespace applicants
