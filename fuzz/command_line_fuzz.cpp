// Reads arbitrary text as the player's command line: built-in part, switches, names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/name_forms.h"
#include "player/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first line stands for the built-in part, the second for the profile's switches.
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  vexa::OptionSources sources;
  sources.builtin = text.substr(0, first);
  const std::string rest = first == std::string::npos ? "" : text.substr(first + 1);
  const std::string quick =
      second == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
  sources.quickPlay = [&quick] { return quick; };
  vexa::PlayerOptions options;
  vexa::CommandLine line;
  if (vexa::ReadPlayerOptions(second == std::string::npos ? rest : text.substr(second + 1), sources,
                              &options, &line) == vexa::OptionsResult::kOk) {
    for (std::string name; line.TakeFileName(&name);) vexa::ResolveName(name);
  }
  return 0;
}
