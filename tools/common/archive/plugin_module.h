#pragma once

#include <string>

#include "contract/host_interface.h"

// A plug-in module loaded by path, with its five functions looked up by name, as a host does.
class PluginModule {
 public:
  using GetPluginInfoFunction = std::int32_t(QDX_CALL*)(PluginInfoRecord*);
  using GetSupportedExtFunction = std::int32_t(QDX_CALL*)(std::int32_t, std::int32_t, char*,
                                                          std::int32_t*, char*, std::int32_t*);
  using IsSupportedFunction = std::int32_t(QDX_CALL*)(const SourceDescriptor*, std::int32_t,
                                                      std::int32_t*);
  using GetArchiveInfoFunction = std::int32_t(QDX_CALL*)(const SourceDescriptor*,
                                                         QdxMemoryHandle*, std::int32_t*);
  using GetFileFunction = std::int32_t(QDX_CALL*)(std::int32_t, const std::uint8_t*,
                                                  ArchiveEntryRecord*, QdxMemoryHandle*);

  PluginModule() = default;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  ~PluginModule();

  // False with `error` set when the module or one of its functions cannot be found.
  bool Load(const std::string& path, std::string* error);

  // The module beside the running program, else the one installed with it.
  static std::string DefaultPath();

  GetPluginInfoFunction get_plugin_info = nullptr;
  GetSupportedExtFunction get_supported_ext = nullptr;
  IsSupportedFunction is_supported = nullptr;
  GetArchiveInfoFunction get_archive_info = nullptr;
  GetFileFunction get_file = nullptr;

 private:
  // Platform part: open the module, find a symbol, close it.
  bool Open(const std::string& path, std::string* error);
  void* Find(const char* name);
  void Close();

  void Unload();

  void* module_ = nullptr;
};
