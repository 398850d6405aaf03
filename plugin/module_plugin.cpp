#include "plugin/module_plugin.h"

namespace {

// Constructed when the module loads, destroyed when it unloads; its destructor gives back the
// block tables of every listing.
CPluginArchivePSX module_plugin;

}  // namespace

CPluginArchivePSX& ModulePlugin() { return module_plugin; }
