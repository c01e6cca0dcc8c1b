/*
 * Turns the small part of markdown that the manual page needs into roff. Text passes through in a
 * fixed order: MarkdownSection cuts out the lines under a heading, MarkdownBlocks groups them into
 * paragraphs and tables, RoffInline converts the spans and escapes the rest, and RoffLine protects
 * the start of a line. The functions keep no state between calls, and both converters escape
 * through AppendEscaped.
 */
#include "tools/roff.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace tools {

namespace {

// The marks must be followed by a blank: "## Exit" has level 2, "#x" and a bare "##" have 0.
std::size_t HeadingLevel(std::string_view line) {
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  return level > 0 && level < line.size() && line[level] == ' ' ? level : 0;
}

bool TableLine(std::string_view line) { return !line.empty() && line.front() == '|'; }

bool AsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Appends text, escaped for roff. Outside code a backslash before a
// punctuation mark is markdown's escape and shows only the mark (`\\` one
// backslash); in code it is itself, and hyphens become minus signs.
void AppendEscaped(std::string_view text, bool code, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps onto the mark, which is then escaped like any other character. A backslash before a
    // letter or at the end of the text stays.
    if (!code && text[i] == '\\' && i + 1 < text.size() && AsciiPunctuation(text[i + 1])) ++i;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      out += "\\e";
    } else if (byte == '-' && code) {
      out += "\\-";
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      // One UTF-8 sequence as groff's \[uXXXX].
      const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      // Keeps the lead byte's payload bits. For E2 80 93 the length is 3 and the mask 0x0F,
      // leaving 2; the next bytes make it 0x80 and then 0x2013, written \[u2013].
      std::uint32_t code_point = byte & (0x3Fu >> (length - 1));
      for (int k = 1; k < length && i + 1 < text.size(); ++k) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
      }
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code_point));
      out += escape;
    }
  }
}

std::vector<std::string> TableCells(std::string_view line) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts after the leading bar. A cell is stored when its closing bar is met, so text after the
  // last bar is dropped.
  for (std::size_t i = 1; i < line.size(); ++i) {
    // Resolved here because inside a code span the backslash would otherwise be printed.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      const std::size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

}  // namespace

std::optional<std::vector<std::string>> MarkdownSection(const std::string& markdown, std::string_view heading) {
  std::istringstream in(markdown);
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    // Tested before the heading is matched, so the wanted heading does not end its own section. A
    // heading of any level ends it, subsections included.
    if (inside && HeadingLevel(line) > 0) break;
    if (inside) lines.push_back(line);
    if (line == heading) inside = true;
  }
  // Tells a missing heading from one with nothing under it, which gives an empty list.
  if (!inside) return std::nullopt;
  return lines;
}

std::vector<MarkdownBlock> MarkdownBlocks(const std::vector<std::string>& lines) {
  std::vector<MarkdownBlock> blocks;
  bool in_block = false;
  bool in_table = false;
  bool header_row = false;
  for (const std::string& line : lines) {
    const bool table = TableLine(line);
    // Indented code is left out and, like an empty line, ends the block.
    if (line.empty() || (!table && line.rfind("    ", 0) == 0)) {
      in_block = false;
      continue;
    }
    // A change between text and table starts a new block even without an empty line between them.
    if (!in_block || table != in_table) {
      blocks.emplace_back();
      in_block = true;
      in_table = table;
      header_row = table;
    }
    MarkdownBlock& block = blocks.back();
    if (!table) {
      block.paragraph += (block.paragraph.empty() ? "" : " ") + line;
    } else if (header_row) {
      header_row = false;
    } else if (line.find_first_not_of("|-: ") != std::string::npos) {  // not the rule under the header
      block.rows.push_back(TableCells(line));
    }
  }
  return blocks;
}

std::string RoffInline(std::string_view markdown) {
  std::string out;
  std::size_t at = 0;
  while (at < markdown.size()) {
    // The plain text up to the next span that closes, then that span.
    std::size_t open = at;
    std::size_t mark = 0;
    std::size_t close = std::string_view::npos;
    for (; open < markdown.size(); ++open) {
      mark = markdown[open] == '`' ? 1 : markdown.substr(open, 2) == "**" ? 2 : 0;
      if (mark == 0) continue;
      close = markdown.find(markdown.substr(open, mark), open + mark);
      // A mark that never closes is passed over and printed as plain text.
      if (close != std::string_view::npos) break;
    }
    AppendEscaped(markdown.substr(at, open - at), false, out);
    if (open == markdown.size()) break;
    out += "\\fB";
    // Only backticks count as code. Spans do not nest: backticks inside ** are printed as they
    // are.
    AppendEscaped(markdown.substr(open + mark, close - open - mark), mark == 1, out);
    out += "\\fR";
    at = close + mark;
  }
  return out;
}

std::string RoffLiteral(std::string_view text) {
  std::string out;
  AppendEscaped(text, true, out);
  return out;
}

std::string RoffLine(std::string text) {
  // A leading dot or apostrophe would make the line a request; \& prints nothing and prevents
  // that. Apply it after the escaping, which would turn its backslash into a visible one.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) text.insert(0, "\\&");
  return text;
}

}  // namespace tools
