#include "ResultsCommand.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "Comparison.h"
#include "CsvExport.h"
#include "HtmlReport.h"
#include "RecordJson.h"
#include "ResultStore.h"
#include "ResultsText.h"
#include "RunKeeping.h"

namespace rastro {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct UsageError {
  std::string message;
};

// The options every subcommand may take, and its plain arguments.
struct Arguments {
  std::string store;
  std::string from;
  std::string adapter;
  std::string since;
  std::string until;
  std::size_t limit = 0;
  std::string html;
  std::string output;
  bool json = false;
  bool csv = false;
  std::optional<double> failSlower;
  std::vector<std::int64_t> ids;
};

std::int64_t ParseId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || id <= 0) {
    throw UsageError{"'" + std::string(text) + "' is not a run ID (see `rastrometer results list`)"};
  }
  return id;
}

std::string ParseDate(std::string_view option, std::string_view text) {
  const auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4) || !digits(5, 2) || !digits(8, 2)) {
    throw UsageError{std::string(option) + " " + std::string(text) + ": expected a date as YYYY-MM-DD"};
  }
  return std::string(text);
}

Arguments Parse(std::string_view command, std::span<const std::string_view> arguments) {
  Arguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    std::optional<std::string_view> attached;
    if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string_view::npos) {
      attached = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    const auto value = [&]() -> std::string_view {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError{std::string(option) + " needs a value"};
      return arguments[++i];
    };
    const auto allowed = [&](std::initializer_list<std::string_view> commands) {
      for (std::string_view c : commands) {
        if (c == command) return;
      }
      throw UsageError{std::string(option) + " does not go with `results " + std::string(command) + "`"};
    };
    if (option == "--store") {
      parsed.store = std::string(value());
    } else if (option == "--from") {
      allowed({"push"});
      parsed.from = std::string(value());
    } else if (option == "--adapter") {
      allowed({"list"});
      parsed.adapter = std::string(value());
    } else if (option == "--since") {
      allowed({"list"});
      parsed.since = ParseDate(option, value());
    } else if (option == "--until") {
      allowed({"list"});
      parsed.until = ParseDate(option, value());
    } else if (option == "--limit") {
      allowed({"list"});
      parsed.limit = static_cast<std::size_t>(ParseId(value()));
    } else if (option == "--html") {
      allowed({"report"});
      parsed.html = std::string(value());
    } else if (option == "--output" || option == "-o") {
      allowed({"export"});
      parsed.output = std::string(value());
    } else if (option == "--json" && !attached) {
      allowed({"show", "export"});
      parsed.json = true;
    } else if (option == "--csv" && !attached) {
      allowed({"export"});
      parsed.csv = true;
    } else if (option == "--fail-slower") {
      allowed({"compare"});
      const std::string_view text = value();
      double percent = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
      if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(percent) || percent < 0 ||
          percent >= 100) {
        throw UsageError{"--fail-slower " + std::string(text) + ": expected a percentage from 0 to below 100"};
      }
      parsed.failSlower = percent;
    } else if (option.starts_with("-")) {
      throw UsageError{"unknown option '" + std::string(arguments[i]) + "' for `results " + std::string(command) +
                       "`; see `rastrometer results --help`"};
    } else {
      parsed.ids.push_back(ParseId(option));
    }
  }
  return parsed;
}

class Command {
 public:
  Command(const Arguments& arguments, const ResultsCommandEnvironment& environment)
      : arguments_(arguments), environment_(environment) {}

  std::string StoreLocation() const {
    if (!arguments_.store.empty()) return arguments_.store;
    if (environment_.defaultStore.empty()) {
      throw StoreError("no local store: set HOME or XDG_DATA_HOME, or name one with --store");
    }
    return environment_.defaultStore;
  }

  ResultStore& Store() {
    if (!store_) store_ = OpenStore(StoreLocation(), environment_.busyTimeoutMs);
    return *store_;
  }

  std::vector<RunRecord> Runs(const std::vector<std::int64_t>& ids) {
    std::vector<RunRecord> runs;
    for (std::int64_t id : ids) {
      std::optional<RunRecord> record = Store().Get(id);
      if (!record) throw StoreError("no run " + std::to_string(id) + " in " + Store().Describe());
      runs.push_back(std::move(*record));
    }
    return runs;
  }

  // The runs named, or all of them (newest first) when none is.
  std::vector<RunRecord> RunsOrAll(std::size_t limit = 0) {
    if (!arguments_.ids.empty()) return Runs(arguments_.ids);
    std::vector<std::int64_t> ids;
    ListFilter filter;
    filter.limit = limit;
    for (const RunListing& listing : Store().List(filter)) ids.push_back(listing.id);
    if (ids.empty()) throw StoreError("no runs in " + Store().Describe());
    return Runs(ids);
  }

  void Print(const std::string& text) const { std::fwrite(text.data(), 1, text.size(), environment_.out); }

  // Writes the file whole or leaves it as it was.
  void WriteFile(const std::string& path, const std::string& contents) const {
    const std::string partial = path + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << contents;
      out.flush();
      if (!out) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw StoreError("cannot write " + path);
      }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) throw StoreError("cannot write " + path + ": " + error.message());
  }

  const Arguments& arguments_;
  const ResultsCommandEnvironment& environment_;
  std::unique_ptr<ResultStore> store_;
};

int List(Command& command) {
  const Arguments& a = command.arguments_;
  if (!a.ids.empty()) throw UsageError{"`results list` takes no run IDs; filter with --adapter, --since, --until"};
  command.Print(ListText(command.Store().List({a.adapter, a.since, a.until, a.limit})));
  return kDone;
}

int Show(Command& command) {
  if (command.arguments_.ids.size() != 1) throw UsageError{"`results show` takes one run ID"};
  const RunRecord record = command.Runs(command.arguments_.ids).front();
  command.Print(command.arguments_.json ? ToJson(record).dump(2) + "\n" : ShowText(record));
  return kDone;
}

int CompareRuns(Command& command) {
  if (command.arguments_.ids.size() < 2) throw UsageError{"`results compare` takes two or more run IDs"};
  const std::vector<RunRecord> runs = command.Runs(command.arguments_.ids);
  const Comparison comparison = Compare(runs);
  command.Print(CompareText(comparison));
  if (!command.arguments_.failSlower) return kDone;
  const std::vector<Slowdown> slower = SlowerThan(comparison, *command.arguments_.failSlower);
  for (const Slowdown& s : slower) {
    std::fprintf(command.environment_.err, "rastrometer: %s is slower in run %lld: %s of run %lld's median\n",
                 s.test.c_str(), static_cast<long long>(s.runId), FormatNumber(s.ratio, 3).c_str(),
                 static_cast<long long>(runs.front().id));
  }
  return slower.empty() ? kDone : kFailed;
}

int Report(Command& command) {
  if (command.arguments_.html.empty()) throw UsageError{"`results report` needs --html OUT.html"};
  const std::vector<RunRecord> runs = command.RunsOrAll(1);
  command.WriteFile(command.arguments_.html, HtmlReport(runs));
  std::fprintf(command.environment_.out, "Report of %zu run%s written to %s\n", runs.size(),
               runs.size() == 1 ? "" : "s", command.arguments_.html.c_str());
  return kDone;
}

int Export(Command& command) {
  const Arguments& a = command.arguments_;
  if (a.json == a.csv) throw UsageError{"`results export` needs one of --json and --csv"};
  const std::vector<RunRecord> runs = command.RunsOrAll();
  std::string text;
  if (a.json) {
    nlohmann::json all = nlohmann::json::array();
    for (const RunRecord& run : runs) all.push_back(ToJson(run));
    text = all.dump(2) + "\n";
  } else {
    text = CsvExport(runs);
  }
  if (a.output.empty()) {
    command.Print(text);
  } else {
    command.WriteFile(a.output, text);
  }
  return kDone;
}

int Push(Command& command) {
  const Arguments& a = command.arguments_;
  if (!a.ids.empty()) throw UsageError{"`results push` takes no run IDs: it sends every run marked not sent"};
  const std::string local = a.from.empty() ? command.environment_.defaultStore : a.from;
  if (local.empty()) throw StoreError("no local store: set HOME or XDG_DATA_HOME, or name it with --from");
  const PushOutcome outcome = PushNotSent(local, SpoolDirectoryFor(local), a.store, command.environment_.busyTimeoutMs);
  command.Print(outcome.message);
  return outcome.failed == 0 ? kDone : kFailed;
}

}  // namespace

std::string ResultsUsageText() {
  return "Usage: rastrometer results COMMAND [options]\n"
         "Reads the runs kept in a results store (by default the local one,\n"
         "$XDG_DATA_HOME/rastrometer/results.db or ~/.local/share/rastrometer/results.db).\n"
         "\n"
         "  list [--adapter TEXT] [--since DATE] [--until DATE] [--limit N]\n"
         "                       runs, newest first; --adapter matches part of the adapter or renderer\n"
         "                       name, dates are YYYY-MM-DD (UTC, both days included)\n"
         "  show ID [--json]     one run in full\n"
         "  compare A B [C ...] [--fail-slower PCT]\n"
         "                       per test: each run's median with its 95% interval, the ratio to run A\n"
         "                       and a verdict. A run is \"faster\" or \"slower\" than A when the two\n"
         "                       intervals do not overlap, else there is \"no clear difference\"; an\n"
         "                       interval needs 6 or more passes (--runs 6) to reach 95%, so runs with\n"
         "                       fewer show no verdict. --fail-slower PCT exits with 1 when a test is\n"
         "                       slower with a clear difference and by more than PCT %.\n"
         "  report --html OUT.html [ID...]\n"
         "                       one self-contained HTML page: chart, comparison, the runs' records\n"
         "                       (the newest run when no ID is given)\n"
         "  export --json|--csv [ID...] [-o FILE]\n"
         "                       the runs (all of them when no ID is given) as JSON or CSV\n"
         "  push [--store S] [--from PATH]\n"
         "                       sends the runs kept as not sent (local store, or PATH) to S, or each to\n"
         "                       the store it was meant for\n"
         "\n"
         "  --store PATH|URL     the store to read: a SQLite file, or postgresql://user:password@host/db\n"
         "\n"
         "Exit status: 0 done, 1 a store or run that cannot be read or a --fail-slower test, 2 bad usage.\n";
}

int RunResultsCommand(std::span<const std::string_view> arguments, const ResultsCommandEnvironment& environment) {
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "help") {
    std::fputs(ResultsUsageText().c_str(), arguments.empty() ? environment.err : environment.out);
    return arguments.empty() ? kUsage : kDone;
  }
  const std::string_view name = arguments[0];
  const std::pair<std::string_view, int (*)(Command&)> commands[] = {
      {"list", List}, {"show", Show}, {"compare", CompareRuns}, {"report", Report}, {"export", Export}, {"push", Push},
  };
  try {
    for (const auto& [commandName, run] : commands) {
      if (commandName != name) continue;
      const Arguments parsed = Parse(name, arguments.subspan(1));
      Command command(parsed, environment);
      return run(command);
    }
    throw UsageError{"unknown results command '" + std::string(name) +
                     "'; valid: list, show, compare, report, export, push"};
  } catch (const UsageError& error) {
    std::fprintf(environment.err, "rastrometer: %s\n", error.message.c_str());
    return kUsage;
  } catch (const std::exception& error) {
    std::fprintf(environment.err, "rastrometer: %s\n", error.what());
    return kFailed;
  }
}

}  // namespace rastro
