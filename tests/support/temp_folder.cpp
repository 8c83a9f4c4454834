/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with the
 * object, and reads files back as bytes.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vexa::testing {

TempFolder::TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/vexa-test-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overload with an error code does not throw when a removal fails, which matters in a
  // destructor.
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vexa::testing
