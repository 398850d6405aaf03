#include "tools/common/temporary/temporary_names.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "tools/common/console/utf8.h"
#include "tools/common/system/name_comparison.h"
#include "tools/common/system/process_id.h"

namespace host {
namespace {

constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kMostIdDigits = 10;      // a process id
constexpr std::size_t kMostNumberDigits = 20;  // a file's number

std::uint64_t RandomPart() {
  try {
    std::random_device source;
    return (static_cast<std::uint64_t>(source()) << 32) ^ source();
  } catch (...) {
    // No source of randomness: the clock still tells two runs of one process id apart.
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
  }
}

// Reads `name` as code points; a byte that is no UTF-8 stands for itself.
std::vector<char32_t> CodePoints(std::string_view name) {
  const std::string text(name);
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8SequenceLength(text, at, &code);
    points.push_back(length == 0 ? static_cast<unsigned char>(text[at]) : code);
    at += length == 0 ? 1 : length;
  }
  return points;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char32_t c) {
  if (IsDigit(c)) return true;
  for (char32_t letter = 'a'; letter <= 'f'; ++letter) {
    if (SameCharacter(c, letter)) return true;
  }
  return false;
}

// Consumes a run of digits of `is_digit`'s kind, from `least` to `most` of them.
bool Digits(const std::vector<char32_t>& points, std::size_t* at, std::size_t least,
            std::size_t most, bool (*is_digit)(char32_t)) {
  std::size_t count = 0;
  while (*at < points.size() && count < most && is_digit(points[*at])) {
    ++*at;
    ++count;
  }
  return count >= least;
}

// Whether `c`, a byte of UTF-8, can stand for no other character than itself: an ASCII
// character that is no letter.
bool StandsOnlyForItself(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && !((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'));
}

}  // namespace

TemporaryForm::TemporaryForm(std::string lead, bool numbered)
    : lead_(std::move(lead)), lead_points_(CodePoints(lead_)), numbered_(numbered) {}

std::string TemporaryForm::RunName(std::uint64_t process, std::uint64_t random) const {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char digits[kRandomDigits];
  for (std::size_t i = 0; i < kRandomDigits; ++i) digits[i] = kHexDigits[(random >> (4 * i)) & 15];
  std::string name = lead_;
  name += std::to_string(process);
  name += '-';
  name.append(digits, kRandomDigits);
  return name;
}

bool TemporaryForm::Takes(std::string_view name) const {
  // psarc-host's lead begins with a dot, which no other character stands for: the names of
  // nearly all files are answered without reading them.
  if (!lead_.empty() && StandsOnlyForItself(lead_[0]) && (name.empty() || name[0] != lead_[0])) {
    return false;
  }
  const std::vector<char32_t> points = CodePoints(name);
  std::size_t at = 0;
  for (const char32_t c : lead_points_) {
    if (at == points.size() || !SameCharacter(points[at], c)) return false;
    ++at;
  }
  if (!Digits(points, &at, 1, kMostIdDigits, IsDigit)) return false;
  if (at == points.size() || points[at++] != '-') return false;
  if (!Digits(points, &at, kRandomDigits, kRandomDigits, IsHexDigit)) return false;
  if (at == points.size()) return true;  // a run's name
  if (!numbered_ || points[at++] != '-') return false;
  return Digits(points, &at, 1, kMostNumberDigits, IsDigit) && at == points.size();
}

TemporaryNames::TemporaryNames(const TemporaryForm& form)
    : run_name_(form.RunName(ThisProcessId(), RandomPart())) {}

std::string_view TemporaryNames::FileName(std::uint64_t number, std::string& buffer) const {
  char digits[24];
  const int length =
      std::snprintf(digits, sizeof digits, "-%llu", static_cast<unsigned long long>(number));
  buffer.assign(run_name_);
  buffer.append(digits, static_cast<std::size_t>(length));
  return buffer;
}

}  // namespace host
