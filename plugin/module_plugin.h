#pragma once

#include "plugin/plugin_archive_psx.h"

// The module's one plug-in object, alive from load to unload.
CPluginArchivePSX& ModulePlugin();
