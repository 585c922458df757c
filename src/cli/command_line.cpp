#include "cli/command_line.hpp"

#include <optional>

#include "cli/utf8.hpp"

namespace applicants::cli {
namespace {

Command usage_error(const std::string& what) {
  Command c;
  c.action = Action::kUsageError;
  c.error = "applicants: " + what + " (try 'applicants --help')";
  return c;
}

std::string quoted(std::string_view s) {
  std::string out(1, '\'');
  out += printable(s);
  out += '\'';
  return out;
}

// Checks the operands against the action once every argument is read.
Command finish(Command c, bool delimiter_given) {
  const auto& files = c.files;
  switch (c.action) {
    case Action::kRunProgram:
      if (!files.empty()) return usage_error("unexpected argument " + quoted(files[0]));
      break;
    case Action::kCheck:
      if (files.empty()) return usage_error("--check needs at least one FILE");
      break;
    case Action::kExport:
      if (files.empty()) return usage_error("--export csv needs a FILE");
      if (files.size() > 1) return usage_error("unexpected argument " + quoted(files[1]));
      break;
    case Action::kImport:
      if (files.size() < 2) return usage_error("--import csv needs IN.csv and OUT.dat");
      if (files.size() > 2) return usage_error("unexpected argument " + quoted(files[2]));
      break;
    case Action::kCopy:
      if (files.size() < 2) return usage_error("--copy needs FROM and TO");
      if (files.size() > 2) return usage_error("unexpected argument " + quoted(files[2]));
      break;
    default: break;
  }
  if (delimiter_given && c.action != Action::kExport) {
    return usage_error("--delimiter applies only to --export");
  }
  return c;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
  Command c;
  bool options_done = false;
  bool delimiter_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg == "-" || !arg.starts_with('-')) {
      c.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (!arg.starts_with("--")) return usage_error("unknown option " + quoted(arg));
    const auto equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) value = arg.substr(equals + 1);

    const bool takes_value =
        name == "--export" || name == "--import" || name == "--delimiter" || name == "--store";
    const bool known = takes_value || name == "--help" || name == "--version" ||
                       name == "--check" || name == "--copy";
    if (!known) return usage_error("unknown option " + quoted(name));
    if (!takes_value && value) return usage_error("option " + quoted(name) + " takes no argument");
    if (takes_value && !value) {
      if (i + 1 >= args.size()) return usage_error("option " + quoted(name) + " needs an argument");
      value = args[++i];
    }

    if (name == "--help" || name == "--version") {
      Command now;
      now.action = name == "--help" ? Action::kHelp : Action::kVersion;
      return now;
    }
    if (name == "--delimiter") {
      if (*value != "," && *value != ";") {
        return usage_error("--delimiter takes ',' or ';', not " + quoted(*value));
      }
      c.delimiter = (*value)[0];
      delimiter_given = true;
      continue;
    }
    if (name == "--store") {
      c.store = std::string(*value);
      continue;
    }
    const Action action = name == "--check"    ? Action::kCheck
                          : name == "--copy"   ? Action::kCopy
                          : name == "--export" ? Action::kExport
                                               : Action::kImport;
    if (value && *value != "csv") {
      return usage_error("unknown format " + quoted(*value) + " for " + std::string(name) +
                         " (the one format is csv)");
    }
    if (c.action != Action::kRunProgram && c.action != action) {
      return usage_error(c.action == Action::kCopy || action == Action::kCopy
                             ? "only one of --check, --export, --import and --copy may be given"
                             : "only one of --check, --export and --import may be given");
    }
    c.action = action;
  }
  return finish(std::move(c), delimiter_given);
}

Command parse_command_line(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(args);
}

}  // namespace applicants::cli
