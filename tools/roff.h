#pragma once
// The README's markdown as man(7) text: sections by heading, paragraphs,
// two-column tables and inline markup (`code` bold, **bold** bold).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The lines under the heading `heading` ("## Exit codes") up to the next
// heading; none when the heading is missing.
std::optional<std::vector<std::string>> MarkdownSection(const std::string& markdown, std::string_view heading);

// A paragraph (joined into one line), or a table's rows of cells without
// its header row.
struct MarkdownBlock {
  std::string paragraph;
  std::vector<std::vector<std::string>> rows;
};

// The section's paragraphs and tables in order; code blocks are left out.
std::vector<MarkdownBlock> MarkdownBlocks(const std::vector<std::string>& lines);

// Markdown inline text as roff: `code` and **bold** in bold, hyphens in
// code as minus signs, markdown's backslash escapes taken, backslashes and
// characters outside ASCII escaped.
std::string RoffInline(std::string_view markdown);

// Literal text as roff (an option's name, a value's form): escaped, and
// with every hyphen a minus sign.
std::string RoffLiteral(std::string_view text);

// A line of text that roff must not take for a request.
std::string RoffLine(std::string text);

}  // namespace tools
