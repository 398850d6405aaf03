#pragma once

#include <string>
#include <vector>

#include "tools/psarc-host/plugin_module.h"

// The commands of psarc-host; each returns the process's exit status.
namespace host {

int RunInfo(const PluginModule& plugin);
// The host's version, then the plug-in's name and version as it reports them.
int RunVersion(const PluginModule& plugin);

enum class ListFormat { kTable, kTsv, kJson };
int RunList(const PluginModule& plugin, const std::string& archive, ListFormat format);

struct ExtractOptions {
  std::string archive;
  std::string folder;                 // empty for `test`: decode only, write nothing
  std::vector<std::string> patterns;  // none: every entry
  unsigned jobs = 0;                  // 0: one per processor
  bool skip_existing = false;
};
int RunExtract(const PluginModule& plugin, const ExtractOptions& options);

// ENTRY: a listed name, or #N for the entry at index N.
int RunCat(const PluginModule& plugin, const std::string& archive, const std::string& entry);

}  // namespace host
