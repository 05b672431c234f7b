// A plain text table for the terminal: columns padded to their widest cell.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace korvan::sim {

// Holds all rows until Print, because a column's width depends on its longest cell, header
// included. The headers fix the number of columns, and PrintRow lays out headers and rows alike.
// Widths count bytes, not visible characters.
class Table {
 public:
  // A header starting with '<' is left-aligned (the '<' is not shown); others align right.
  explicit Table(std::vector<std::string> headers) {
    for (std::string& header : headers) {
      const bool left = !header.empty() && header[0] == '<';
      left_.push_back(left);
      header_.push_back(left ? header.substr(1) : header);
    }
  }

  void Row(std::vector<std::string> cells) {
    // Short rows gain empty cells and surplus cells are dropped, so Print can index every row by
    // column.
    cells.resize(header_.size());
    rows_.push_back(std::move(cells));
  }

  void Print(std::ostream& out) const {
    std::vector<std::size_t> widths(header_.size());
    for (std::size_t c = 0; c < header_.size(); ++c) {
      widths[c] = header_[c].size();
      for (const auto& row : rows_) {
        widths[c] = std::max(widths[c], row[c].size());
      }
    }
    PrintRow(out, header_, widths);
    for (const auto& row : rows_) {
      PrintRow(out, row, widths);
    }
  }

 private:
  void PrintRow(std::ostream& out, const std::vector<std::string>& cells,
                const std::vector<std::size_t>& widths) const {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string pad(widths[c] - cells[c].size(), ' ');
      line += (c == 0 ? "" : "  ") + (left_[c] ? cells[c] + pad : pad + cells[c]);
    }
    // Removes the padding after the last visible cell. In a blank line nothing is found, npos + 1
    // wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }

  std::vector<std::string> header_;
  std::vector<bool> left_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace korvan::sim
