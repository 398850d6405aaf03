/*
 * Prints what the plug-in reports of itself: RunInfo its details and supported patterns,
 * RunVersion just its name and version after the host's own.
 */
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "tools/psarc-host/commands.h"
#include "tools/psarc-host/exit_status.h"
#include "tools/psarc-host/version.h"

namespace host {

int RunInfo(const PluginModule& plugin) {
  PluginInfoRecord info{};
  plugin.get_plugin_info(&info);
  std::printf("name: %s\nauthor: %s\nversion: %s\nvalue_a: %" PRId32 "\nvalue_b: %" PRId32 "\n",
              info.name, info.author, info.version, info.value_a, info.value_b);
  const std::int32_t counts[] = {info.pattern_count_1, info.pattern_count_2};
  // Kinds count from 1, so kind 1 takes its count from `counts[0]`.
  for (std::int32_t kind = 1; kind <= 2; ++kind) {
    for (std::int32_t index = 0; index < counts[kind - 1]; ++index) {
      std::int32_t description_length = 0;
      std::int32_t pattern_length = 0;
      // Each pattern is asked for twice: with null buffers to learn both lengths, then with
      // buffers made to fit. One that fails the first call is left out.
      if (plugin.get_supported_ext(kind, index, nullptr, &description_length, nullptr,
                                   &pattern_length) != kQdxSuccess) {
        continue;
      }
      std::vector<char> description(static_cast<std::size_t>(description_length) + 1, '\0');
      std::vector<char> pattern(static_cast<std::size_t>(pattern_length) + 1, '\0');
      // The lengths passed in count the extra byte for the terminator: a reported 5 gives a buffer
      // of 6 bytes and a length of 6.
      description_length += 1;
      pattern_length += 1;
      plugin.get_supported_ext(kind, index, description.data(), &description_length,
                               pattern.data(), &pattern_length);
      std::printf("pattern (kind %" PRId32 "): %s\t%s\n", kind, description.data(), pattern.data());
    }
  }
  return kExitSuccess;
}

int RunVersion(const PluginModule& plugin) {
  PluginInfoRecord info{};
  plugin.get_plugin_info(&info);
  // The record's texts are the plug-in's; bound them in case one lacks its terminator.
  std::printf("psarc-host %s\nplug-in: %.80s %.20s\n", kHostVersion, info.name, info.version);
  return kExitSuccess;
}

}  // namespace host
