#include "toolkit/label_rules.hpp"

#include "toolkit/fit_text.hpp"

#include <algorithm>

std::string label_strip_mnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size()) {
      out.push_back(text[++i]);  // "&&" keeps its second "&", "&x" keeps the x
    }
  }
  return out;
}

std::vector<std::string> label_wrap_words(std::string_view source, int available,
                                          const TextMetrics& metrics) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = source.find(' ', start);
    const std::string_view word = source.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (line.empty()) {
      line = word;
    } else {
      std::string candidate = line + " ";
      candidate.append(word);
      if (metrics.width(candidate) <= available) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = word;
      }
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> label_lines(const GtkLabel& label, const TextMetrics& metrics) {
  std::string source = label.use_underline ? label_strip_mnemonics(label.text) : label.text;
  const int available = label.width() - 2 * widget_text_inset(metrics.height());
  std::vector<std::string> lines = label.wrap ? label_wrap_words(source, available, metrics)
                                              : std::vector<std::string>{std::move(source)};
  if (label.ellipsize) {
    const auto width = [&metrics](std::string_view s) { return metrics.width(s); };
    for (std::string& line : lines) line = xf::fit_text_by(line, available, width);
  }
  return lines;
}

int label_line_height(const TextMetrics& metrics) {
  return metrics.has_font ? metrics.height() + 2 : 14;
}

int label_first_top(const GtkLabel& label, const TextMetrics& metrics, int count) {
  const int free_height = label.height() - label_line_height(metrics) * count;
  return label.y0 + static_cast<int>(free_height * label.yalign);
}

int label_line_x(const GtkLabel& label, const TextMetrics& metrics, int line_width) {
  const int inset = widget_text_inset(metrics.height());
  const int shift = static_cast<int>((label.width() - 2 * inset - line_width) * label.xalign);
  return std::max(label.x0 + inset, label.x0 + inset + shift);
}

LabelHighlight label_highlight(const GtkLabel& label, const TextMetrics& metrics,
                               std::size_t line_count) {
  if (!label.selectable || line_count != 1) return {};
  if (label.selection_start < 0 || label.selection_start >= label.selection_end) return {};
  const std::string_view text = label.text;
  // Callers keep the range inside the text; clamping keeps a stale range from reading past it.
  const std::size_t start = std::min<std::size_t>(std::size_t(label.selection_start), text.size());
  const std::size_t end = std::min<std::size_t>(std::size_t(label.selection_end), text.size());
  return {metrics.width(text.substr(0, start)), metrics.width(text.substr(start, end - start))};
}

void GtkLabel::set_text(std::string value) {
  text = std::move(value);
  selection_start = -1;
  selection_end = -1;
}
