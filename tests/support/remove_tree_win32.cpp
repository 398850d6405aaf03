/*
 * Deletes a tree without recursion: files go while folders are being listed, and the folders
 * themselves go afterwards.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/long_path.h"
#include "tests/support/remove_tree.h"

namespace testing_support {

void RemoveTree(const std::string& path) {
  // Starting from the LongPath form gives that prefix to the paths built below it.
  std::vector<std::wstring> pending = {LongPath(path).wstring()};
  std::vector<std::wstring> folders;
  while (!pending.empty()) {
    const std::wstring folder = pending.back();
    pending.pop_back();
    // A folder is noted before its subfolders are found, so parents precede children. It is noted
    // even if the listing fails, so its removal is still tried.
    folders.push_back(folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring item = folder + L"\\" + name;
      const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // A link to a folder goes as a link: what it points at may lie outside the tree.
      if (is_folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveDirectoryW(item.c_str());
      } else if (is_folder) {
        pending.push_back(item);
      } else {
        DeleteFileW(item.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Windows removes only empty folders, hence the reverse order: a tree noted as root, root\a,
  // root\a\b goes b, a, root.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

}  // namespace testing_support
