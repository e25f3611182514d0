#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace rastro {

namespace {

constexpr double kLongestInterval = 24.0 * 60.0 * 60.0;
constexpr UINT kMostRuns = 1000;

std::optional<UINT> ParseUnsigned(std::string_view text) {
  UINT value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ModeRequest> ParseMode(std::string_view text) {
  ModeRequest mode;
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    mode.refreshRate = ParseUnsigned(text.substr(at + 1));
    if (!mode.refreshRate) return std::nullopt;
    text = text.substr(0, at);
  }
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<UINT> width = ParseUnsigned(text.substr(0, x));
  const std::optional<UINT> height = ParseUnsigned(text.substr(x + 1));
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  mode.width = *width;
  mode.height = *height;
  return mode;
}

std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || value <= 0 || value > kLongestInterval) return std::nullopt;
  return value;
}

ParsedCommandLine Fail(std::string error) { return {false, {}, std::move(error)}; }

}  // namespace

std::string UsageText() {
  return "Usage: rastrometer [options]\n"
         "       rastrometer results COMMAND [options]   (see rastrometer results --help)\n"
         "Measures the pixel fill rate of the graphics adapter and writes Results.txt to the\n"
         "working directory. With a display and no choice below, a settings dialog asks for them.\n"
         "\n"
         "  --list               print each adapter's display modes, back buffer and Z-buffer formats\n"
         "  --adapter N          use adapter N (0 is the first)\n"
         "  --mode WxH[@Hz]      use the first listed display mode of that size (and refresh rate)\n"
         "  --backbuffer NAME    back buffer format as --list prints it, in any case, e.g. X8R8G8B8\n"
         "  --depth NAME         Z-buffer format as --list prints it, in any case, e.g. D24S8\n"
         "  --headless           render offscreen, with no window and no dialog\n"
         "  --seconds S          measure each test for more than S seconds (default 5)\n"
         "  --capture DIR        after each test, write its last frame to DIR/NN-name.png\n"
         "  --runs N             run every test N times (default 1); Results.txt gets each test's\n"
         "                       median, written during the last pass\n"
         "  --store PATH|URL     record the run in this results store: a SQLite file, or\n"
         "                       postgresql://user:password@host/db (default: the local store,\n"
         "                       $XDG_DATA_HOME/rastrometer/results.db)\n"
         "  --no-store           do not record the run in any store\n"
         "  --json FILE          write the run's whole record as JSON to FILE\n"
         "  -h, --help           print this text\n"
         "  --version            print the program's version\n"
         "\n"
         "Data files (textures, shaders) all come from one folder, the first of these that exists:\n"
         "the folder RASTROMETER_DATA names (then the only one looked at), data/ beside the program,\n"
         "then share/rastrometer of an installed program or the source tree's data/ of a built one.\n"
         "\n"
         "Escape ends the run early. Exit status: 0 done, 1 no usable adapter or device, 2 bad option\n"
         "(or RASTROMETER_DATA naming no folder), 3 Results.txt could not be written.\n"
         "The results commands list, compare and report recorded runs.\n";
}

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine line;
  std::vector<std::string_view> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    std::optional<std::string_view> attached;
    if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string_view::npos) {
      attached = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (option == "-h") option = "--help";
    const bool known = option == "--list" || option == "--headless" || option == "--help" || option == "--version" ||
                       option == "--adapter" || option == "--mode" || option == "--backbuffer" || option == "--depth" ||
                       option == "--seconds" || option == "--capture" || option == "--runs" || option == "--store" ||
                       option == "--no-store" || option == "--json";
    if (!known) {
      return Fail(
          "unknown option '" + std::string(arguments[i]) +
          "'; valid options: --list, --adapter N, --mode WxH[@Hz], --backbuffer NAME, --depth NAME, "
          "--headless, --seconds S, --capture DIR, --runs N, --store PATH|URL, --no-store, --json FILE, -h/--help, "
          "--version");
    }
    // The last of two values would silently win over the first.
    if (std::find(given.begin(), given.end(), option) != given.end()) {
      return Fail(std::string(option) + " is given more than once");
    }
    given.push_back(option);
    const bool takesValue = option == "--adapter" || option == "--mode" || option == "--backbuffer" ||
                            option == "--depth" || option == "--seconds" || option == "--capture" ||
                            option == "--runs" || option == "--store" || option == "--json";
    if (!takesValue && attached) return Fail(std::string(option) + " takes no value");
    std::string_view value;
    if (takesValue) {
      // An option in the value's place means the value was left out; it is not taken as one.
      if (attached) {
        value = *attached;
      } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
        value = arguments[++i];
      } else {
        return Fail(std::string(option) + " needs a value; see --help");
      }
    }

    if (option == "--help") {
      line.action = CommandLine::Action::kHelp;
      return {true, line, {}};
    }
    if (option == "--version") {
      line.action = CommandLine::Action::kVersion;
      return {true, line, {}};
    }
    if (option == "--list") {
      line.action = CommandLine::Action::kList;
    } else if (option == "--headless") {
      line.headless = true;
    } else if (option == "--adapter") {
      line.settings.adapter = ParseUnsigned(value);
      if (!line.settings.adapter) {
        return Fail("--adapter " + std::string(value) + ": expected an adapter number (0, 1, ...; see --list)");
      }
    } else if (option == "--mode") {
      line.settings.mode = ParseMode(value);
      if (!line.settings.mode) {
        return Fail("--mode " + std::string(value) + ": expected WxH or WxH@Hz, e.g. 1024x768 or 1024x768@60");
      }
    } else if (option == "--backbuffer") {
      // Names are checked against what the chosen adapter offers, which only it can list.
      line.settings.backBuffer = std::string(value);
    } else if (option == "--depth") {
      line.settings.depth = std::string(value);
    } else if (option == "--seconds") {
      const std::optional<double> seconds = ParseSeconds(value);
      if (!seconds) {
        return Fail("--seconds " + std::string(value) + ": expected a number of seconds above 0 and at most 86400");
      }
      line.seconds = *seconds;
    } else if (option == "--capture") {
      if (value.empty()) return Fail("--capture needs a directory name");
      line.captureDirectory = std::string(value);
    } else if (option == "--runs") {
      const std::optional<UINT> runs = ParseUnsigned(value);
      if (!runs || *runs < 1 || *runs > kMostRuns) {
        return Fail("--runs " + std::string(value) + ": expected a number of passes from 1 to " +
                    std::to_string(kMostRuns));
      }
      line.runs = *runs;
    } else if (option == "--store") {
      if (value.empty()) return Fail("--store needs a file name or a postgresql:// URL");
      line.store = std::string(value);
    } else if (option == "--no-store") {
      line.noStore = true;
    } else if (option == "--json") {
      if (value.empty()) return Fail("--json needs a file name");
      line.jsonPath = std::string(value);
    }
  }
  if (line.noStore && !line.store.empty()) return Fail("--store and --no-store do not go together");
  return {true, line, {}};
}

}  // namespace rastro
