/*
 * Turns the patterns of a command line into indices of a listing. Each text is parsed once into a
 * Pattern, which is either an index or a name to match, and SelectEntries then tries the patterns
 * on each record in listing order, noting which of them hit. FindEntry shares the "#N" and "./"
 * parsing but compares plain names, so wildcards mean nothing to it.
 */
#include "tools/psarc-host/selection/entry_selection.h"

#include "tools/common/system/name_comparison.h"
#include "tools/psarc-host/selection/name_patterns.h"

namespace host {
namespace {

const char* Separators() { return BackslashSeparatesFolders() ? "/\\" : "/"; }

// "#N" with N digits only: the index it names (past any listing's size when N is that large).
bool ParseIndex(const std::string& text, std::size_t* index) {
  if (text.size() < 2 || text[0] != '#') return false;
  if (text.find_first_not_of("0123456789", 1) != std::string::npos) return false;
  constexpr std::size_t kPastAnyListing = static_cast<std::size_t>(-1);
  std::size_t value = 0;
  for (std::size_t at = 1; at < text.size(); ++at) {
    const auto digit = static_cast<std::size_t>(text[at] - '0');
    // Tested before the multiplication, so that the value cannot wrap round to a small, valid
    // index. If the largest value were 255, "#256" would reach 25 with digit 6 left, and 25 > (255
    // - 6) / 10 = 24 ends the loop.
    if (value > (kPastAnyListing - digit) / 10) {
      value = kPastAnyListing;
      break;
    }
    value = value * 10 + digit;
  }
  *index = value;
  return true;
}

// "./" (".\" on Windows) before a name.
bool Anchored(const std::string& text) {
  // Something must follow the two characters: "./" alone stays an ordinary text and is not cut
  // down to an empty name.
  return text.size() > 2 && text[0] == '.' &&
         std::string(Separators()).find(text[1]) != std::string::npos;
}

class Pattern {
 public:
  explicit Pattern(const std::string& text) {
    if (ParseIndex(text, &index_)) {
      by_index_ = true;
      return;
    }
    whole_name_ = Anchored(text);
    text_ = whole_name_ ? text.substr(2) : text;
    // The anchor counts even when no separator is left: "./a.xml" becomes "a.xml" but still
    // matches only at the top, not "d/a.xml".
    whole_name_ = whole_name_ || text_.find_first_of(Separators()) != std::string::npos;
    wildcards_ = text_.find_first_of("*?") != std::string::npos;
  }

  bool Selects(std::size_t index, const std::string& name) const {
    if (by_index_) return index == index_;
    // The names block is a file of the listing, not of the archive: only its name reaches it.
    if (index == 0 && wildcards_) return false;
    if (whole_name_) return MatchesPattern(text_, name);
    // Without a separator in the pattern, "d/arr/x.xml" is compared as "x.xml".
    const std::size_t separator = name.find_last_of(Separators());
    return MatchesPattern(text_,
                          separator == std::string::npos ? name : name.substr(separator + 1));
  }

 private:
  bool by_index_ = false;
  std::size_t index_ = 0;
  std::string text_;
  bool whole_name_ = false;
  bool wildcards_ = false;
};

}  // namespace

Selection SelectEntries(RecordList records,
                        const std::vector<std::string>& patterns, NamesBlock names_block) {
  Selection selection;
  if (patterns.empty()) {
    const std::size_t first = names_block == NamesBlock::kListed ? 0 : 1;
    for (std::size_t i = first; i < records.size(); ++i) selection.entries.push_back(i);
    return selection;
  }
  std::vector<Pattern> compiled;
  for (const std::string& text : patterns) compiled.emplace_back(text);
  std::vector<bool> used(patterns.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string name = records[i].name;
    bool wanted = false;
    // Every pattern is tried, so that each one that selects an entry counts as used.
    for (std::size_t p = 0; p < compiled.size(); ++p) {
      if (!compiled[p].Selects(i, name)) continue;
      wanted = true;
      used[p] = true;
    }
    if (wanted) selection.entries.push_back(i);
  }
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    if (!used[p]) selection.unused.push_back(patterns[p]);
  }
  return selection;
}

std::size_t FindEntry(RecordList records, const std::string& wanted) {
  std::size_t index = 0;
  // An index past the end becomes records.size(), the same answer as for a name not found.
  if (ParseIndex(wanted, &index)) return index < records.size() ? index : records.size();
  const std::string name = Anchored(wanted) ? wanted.substr(2) : wanted;
  // Where a name is listed twice, the first entry wins.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (SameName(name, records[i].name)) return i;
  }
  return records.size();
}

}  // namespace host
