#pragma once

namespace host {

// What stands at a name, as the file system answers without following a link there.
enum class NodeKind { kNone, kFile, kFolder, kLink, kOther };

}  // namespace host
