// The pictures of the reference pages, drawn by running the blocks of the loaded module: one SVG
// per block, named after the block's file name (pid.svg, pt1.svg, ...).
#pragma once

#include <filesystem>

#include "tools/sim/simulator.hpp"

namespace korvan::docs {

// Writes every block's picture into `folder`; throws RunError when a block refuses what a run
// gives it, or a file cannot be written.
void DrawPictures(const sim::Module& module, const std::filesystem::path& folder);

}  // namespace korvan::docs
