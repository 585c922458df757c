/*
 * Turns the program's arguments into a Command, and prints the help, from one option table that
 * also feeds getopt_long, the checks and the wording of errors. The parser applies each option as
 * it is read and remembers its Id; only when all arguments are in are operands and modifiers
 * checked against the action, so a modifier may stand before the action it belongs to. A mistake
 * comes back as a Command with the usage-error action and a message. getopt_long keeps its
 * position in global variables, so two parses must not overlap.
 */
#include "cli/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <optional>

#include "base/messages.hpp"
#include "cli/printable_text.hpp"

namespace applicants::cli {
namespace {

// One bit per enumerator lets a set of actions or formats be one unsigned in the option table; the
// enumerators' values must stay below the width of unsigned.
constexpr unsigned bit(Action a) { return 1U << static_cast<unsigned>(a); }
constexpr unsigned bit(Format f) { return 1U << static_cast<unsigned>(f); }

// Identifies an option apart from its row, so rows can be moved to reorder --help without touching
// the code that switches on an Id or looks one up.
enum class Id {
  kHelp,
  kVersion,
  kCheck,
  kExport,
  kImport,
  kDelimiter,
  kBom,
  kSpreadsheetSafe,
  kOutput,
  kDryRun,
  kIgnoreUnknownColumns,
  kEncoding,
  kAllowQuestionMarks,
  kForce,
  kCopy,
  kStore,
  kCreate,
  kServe,
  kListen,
  kPublic,
  kQuiet,
};

// One row of the option table. A row with operands is an action, and take() and the searches below
// rely on that; --help and --version have none and are dealt with in the parser itself. A modifier
// carries kRunProgram as its action and a non-zero applies_to.
struct Option {
  Id id;
  const char* name;      // the long name, without "--"
  char short_name;       // 0 when there is none
  const char* value;     // the value's name in --help; nullptr: the option takes none
  Action action;         // what the option asks for; kRunProgram: it only modifies one
  unsigned formats;      // an action's formats (bit(Format)); a modifier's, 0 for any
  unsigned applies_to;   // a modifier's actions (bit(Action))
  const char* operands;  // an action's operands as --help and the messages name them
  std::size_t min_operands;
  std::size_t max_operands;
  const char* help;  // its lines in --help
};

// The largest size_t, so no count of operands can exceed it.
constexpr std::size_t kMany = ~std::size_t{0};
constexpr unsigned kBoth = bit(Format::kCsv) | bit(Format::kXlsx);
// A name's index is the value of its Format: take_action casts the index, and format_names tests
// the bit at it. The two orders must change together.
constexpr std::array<std::string_view, 3> kFormatNames = {"csv", "xlsx", "html"};

// The order is that of --help.
constexpr Option kOptions[] = {
    {Id::kCheck, "check", 0, nullptr, Action::kCheck, 0, 0, "FILE...", 1, kMany,
     N_("read each data file as the program loads it and\n"
        "print 'FILE: N records' or\n"
        "'FILE:LINE: error NUMBER: reason'")},
    {Id::kExport, "export", 0, "csv|xlsx|html", Action::kExport, kBoth | bit(Format::kHtml), 0,
     "FILE", 1, 1,
     N_("write the records of a data file as UTF-8 CSV\n"
        "with a header row (RFC 4180, CR LF), or as an\n"
        "Excel workbook, on standard output or to -o OUT;\n"
        "html: the web view's pages as static files in\n"
        "the new directory -o DIR (SOURCE [STUDENTS])")},
    {Id::kDelimiter, "delimiter", 0, "';'", Action::kRunProgram, bit(Format::kCsv),
     bit(Action::kExport), nullptr, 0, 0, N_("separate the CSV fields by ';' instead of ','")},
    {Id::kBom, "bom", 0, nullptr, Action::kRunProgram, bit(Format::kCsv), bit(Action::kExport),
     nullptr, 0, 0,
     N_("begin the CSV with a UTF-8 byte order mark, so\n"
        "that spreadsheets guess the encoding right")},
    {Id::kSpreadsheetSafe, "spreadsheet-safe", 0, nullptr, Action::kRunProgram, bit(Format::kCsv),
     bit(Action::kExport), nullptr, 0, 0,
     N_("put an apostrophe before texts that begin with\n"
        "= + - @ TAB or CR, so that no spreadsheet runs\n"
        "them as formulas (the CSV no longer imports to\n"
        "the same texts)")},
    {Id::kOutput, "output", 'o', "OUT", Action::kRunProgram, 0, bit(Action::kExport), nullptr, 0, 0,
     N_("write the export to OUT, replaced in one step\n('-': standard output)")},
    {Id::kImport, "import", 0, "csv", Action::kImport, bit(Format::kCsv), 0, "IN.csv OUT.dat", 2, 2,
     N_("save the records of a CSV file (columns named by\n"
        "its header, in any order; ',' or ';') as the data\n"
        "file OUT.dat, replaced in one step")},
    {Id::kDryRun, "dry-run", 0, nullptr, Action::kRunProgram, 0, bit(Action::kImport), nullptr, 0,
     0, N_("check and report the import, write nothing")},
    {Id::kIgnoreUnknownColumns, "ignore-unknown-columns", 0, nullptr, Action::kRunProgram, 0,
     bit(Action::kImport), nullptr, 0, 0, N_("skip columns that name no field, not refuse")},
    {Id::kEncoding, "encoding", 0, "E", Action::kRunProgram, bit(Format::kCsv),
     bit(Action::kExport) | bit(Action::kImport), nullptr, 0, 0,
     N_("the CSV's character set: utf-8 (the default),\n"
        "cp1251 (what spreadsheets of a Russian locale\n"
        "save as plain CSV) or cp866")},
    {Id::kAllowQuestionMarks, "allow-question-marks", 0, nullptr, Action::kRunProgram, 0,
     bit(Action::kImport), nullptr, 0, 0,
     N_("import texts that hold '?' where letters would\n"
        "stand (letters a code page lost), not refuse")},
    {Id::kForce, "force", 0, nullptr, Action::kRunProgram, 0, bit(Action::kImport), nullptr, 0, 0,
     N_("write students to a file named bit.dat, or\n"
        "applicants to bstud.dat, not refuse")},
    {Id::kCopy, "copy", 0, nullptr, Action::kCopy, 0, 0, "FROM TO", 2, 2,
     N_("copy the records of FROM to TO, each a data file\n"
        "or a store URI; TO is replaced in one step (a\n"
        "store in one transaction)")},
    {Id::kStore, "store", 0, "URI", Action::kRunProgram, 0, bit(Action::kRunProgram), nullptr, 0, 0,
     N_("run the program on the shared store URI,\n"
        "sqlite:PATH or postgresql://... (also the\n"
        "variable APPLICANTS_STORE); --check and --export\n"
        "take a store URI where they take a FILE")},
    {Id::kCreate, "create", 0, nullptr, Action::kRunProgram, 0, bit(Action::kRunProgram), nullptr,
     0, 0,
     N_("make the SQLite store --store names when it does\nnot exist yet, with an empty list")},
    {Id::kServe, "serve", 0, nullptr, Action::kServe, 0, 0, "SOURCE [STUDENTS]", 1, 2,
     N_("serve the list of SOURCE (a data file or a store\n"
        "URI, followed live) as web pages until SIGINT or\n"
        "SIGTERM; the ranking from the student file\n"
        "STUDENTS or built from the applicants")},
    {Id::kListen, "listen", 0, "HOST:PORT", Action::kRunProgram, 0, bit(Action::kServe), nullptr, 0,
     0, N_("the address to serve on (127.0.0.1:8080; port 0:\nany free one)")},
    {Id::kPublic, "public", 0, nullptr, Action::kRunProgram, 0,
     bit(Action::kServe) | bit(Action::kExport), nullptr, 0, 0,
     N_("pages without names: sheet numbers, marks,\ntotals and positions only")},
    {Id::kQuiet, "quiet", 0, nullptr, Action::kRunProgram, 0, bit(Action::kServe), nullptr, 0, 0,
     N_("no line per request on standard error")},
    {Id::kHelp, "help", 'h', nullptr, Action::kHelp, 0, 0, nullptr, 0, 0,
     N_("show this help and exit")},
    {Id::kVersion, "version", 'V', nullptr, Action::kVersion, 0, 0, nullptr, 0, 0,
     N_("show the version and the copyright and exit")},
};

// Lies past every short option's letter and past the 1, '?' and ':' that getopt_long returns on
// its own account, so no two meanings share a value. --delimiter, in row 2, gets 258.
constexpr int kLongOnly = 256;  // getopt_long's value of a long-only option: this + its row

// -o and --output share the value 'o', so both spellings lead back to the same row.
int value_of(std::size_t row) {
  const char s = kOptions[row].short_name;
  return s != 0 ? s : kLongOnly + static_cast<int>(row);
}

// Null for a value no row has, which is how refusal tells an unknown option from a known one used
// wrongly.
const Option* option_of_value(int value) {
  for (std::size_t row = 0; row < std::size(kOptions); ++row) {
    if (value_of(row) == value) return &kOptions[row];
  }
  return nullptr;
}

// The search result is dereferenced without a test for the end, so every Id must have a row in
// kOptions.
const Option& option(Id id) {
  return *std::find_if(std::begin(kOptions), std::end(kOptions),
                       [id](const Option& o) { return o.id == id; });
}

// The test on operands passes over the modifiers, which also carry kRunProgram. For the
// full-screen program the answer is therefore null, which check_operands takes to mean that no
// operands are allowed.
const Option* action_option(Action action) {
  for (const Option& o : kOptions) {
    if (o.action == action && o.operands != nullptr) return &o;
  }
  return nullptr;
}

std::string long_name(const Option& o) { return std::string("--") + o.name; }

// A fresh Command, so nothing set by the options read so far comes along with the error.
Command usage_error(const std::string& what) {
  Command c;
  c.action = Action::kUsageError;
  c.error = worded(_("applicants: {0} (try 'applicants --help')"), {what});
  return c;
}

std::string quoted(std::string_view s) {
  std::string out(1, '\'');
  out += printable(s);
  out += '\'';
  return out;
}

// "a", "a and b", "a, b and c".
template <class Names>
std::string listed(const Names& names, std::string_view last_joint) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last joint stands only before the final name: of three names the second gets ", " and
    // the third the joint, while a single name gets neither.
    if (i > 0) out += i + 1 == names.size() ? last_joint : std::string_view(", ");
    out += names[i];
  }
  return out;
}

std::vector<std::string> format_names(unsigned formats) {
  std::vector<std::string> names;
  for (std::size_t f = 0; f < kFormatNames.size(); ++f) {
    if ((formats & (1U << f)) != 0) names.emplace_back(kFormatNames[f]);
  }
  return names;
}

// Worded for the parentheses after an unknown format: --import gives "the one format is csv",
// --export gives "csv, xlsx or html".
std::string formats_of(unsigned formats) {
  const std::vector<std::string> names = format_names(formats);
  return names.size() == 1 ? worded(_("the one format is {0}"), {names[0]})
                           : listed(names, _(" or "));
}

// "at least one FILE", "a FILE", "IN.csv and OUT.dat".
std::string operands_needed(const Option& action) {
  std::string_view names = action.operands;
  // A bracketed operand is optional, so "SOURCE [STUDENTS]" is cut at " [" and only "a SOURCE" is
  // asked for. This comes first, since the loop at the end would take the bracket for one more
  // needed name.
  if (const std::size_t optional = names.find(" ["); optional != std::string_view::npos) {
    return worded(_("a {0}"), {names.substr(0, optional)});
  }
  if (action.max_operands == kMany) {
    return worded(_("at least one {0}"), {names.substr(0, names.find("..."))});
  }
  if (action.max_operands == 1) return worded(_("a {0}"), {names});
  std::string out;
  while (!names.empty()) {
    // "IN.csv OUT.dat" is first cut at 6, and 7 characters go with the space. The second search
    // finds no space, so the cut is clamped to the size, 7, and the removal is clamped too, which
    // empties the view and ends the loop.
    const std::size_t end = std::min(names.find(' '), names.size());
    if (!out.empty()) out += _(" and ");
    out += names.substr(0, end);
    names.remove_prefix(std::min(end + 1, names.size()));
  }
  return out;
}

std::string actions_of(unsigned actions) {
  std::vector<std::string> names;
  // The full-screen program has no row of its own with operands, so it is named by hand, ahead of
  // the options.
  if ((actions & bit(Action::kRunProgram)) != 0) names.emplace_back(_("the full-screen program"));
  for (const Option& o : kOptions) {
    if (o.operands != nullptr && (actions & bit(o.action)) != 0) names.push_back(long_name(o));
  }
  return listed(names, _(" and "));
}

// An argument as a shell reads it back: in single quotes unless it needs none.
std::string shell_word(std::string_view arg) {
  // An empty argument counts as not plain, or it would vanish from the line; it is shown as two
  // quotes.
  const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           std::string_view("._/=,:@%+-").find(ch) != std::string_view::npos;
  });
  if (plain) return std::string(arg);
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, follows as \' and
  // opens it again: it's becomes 'it'\''s'.
  for (const char ch : arg) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return printable(out + "'");
}

// How the line would read with `args[at]` a file name: after "--".
std::string with_end_of_options(std::span<const std::string_view> args, std::size_t at) {
  std::string out = "applicants";
  for (std::size_t i = 0; i < at; ++i) out += " " + shell_word(args[i]);
  out += " -- " + shell_word(args[at]);
  // After "--" a later option would be read as a file name, so a line that copied it would mean
  // something else; it then ends in " ..." instead. A lone "-" is a file name, not an option, and
  // does not count.
  const bool later_options =
      std::any_of(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end(),
                  [](std::string_view a) { return a.size() > 1 && a.starts_with('-'); });
  if (later_options) return out + " ...";
  for (std::size_t i = at + 1; i < args.size(); ++i) out += " " + shell_word(args[i]);
  return out;
}

// What getopt_long refused, in words. `at` is the argument it stopped at.
std::string refusal(int got, int optopt_value, std::span<const std::string_view> args,
                    std::size_t at) {
  const std::string_view arg = args[at];
  // getopt_long leaves the option's value in optopt when it knows the option but not its use. For
  // a long name it does not know, or one that is ambiguous, glibc leaves 0, which no row has.
  const Option* known = option_of_value(optopt_value);
  const bool long_form = arg.starts_with("--");
  // The option is named in the form that was typed, -o or --output.
  const std::string name = known == nullptr ? std::string()
                           : long_form      ? long_name(*known)
                                            : std::string{'-', known->short_name};
  if (got == ':') return worded(_("option {0} needs an argument"), {quoted(name)});
  // A known option that does not lack an argument can only have been given one it does not take,
  // as in --bom=1.
  if (known != nullptr) return worded(_("option {0} takes no argument"), {quoted(name)});
  // What reads as a file name more than an option ("-weird.dat") was perhaps meant as one.
  const bool file_like =
      arg.find_first_of("./") != std::string_view::npos || (!long_form && arg.size() > 2);
  const std::string as_file =
      file_like ? worded(_("; a file whose name begins with '-' goes after '--': {0}"),
                         {with_end_of_options(args, at)})
                : std::string();
  if (!long_form) {
    const std::string option = quoted(std::string{'-', static_cast<char>(optopt_value)});
    // A letter out of a longer argument is shown together with it: -weird.dat gives '-w' in
    // '-weird.dat', as the letter alone would be hard to find on the line.
    if (arg.size() == 2) return worded(_("unknown option {0}"), {option}) + as_file;
    return worded(_("unknown option {0} in {1}"), {option, quoted(arg)}) + as_file;
  }
  // The name without its dashes and value: for "--s=1" the '=' is at 3, so one character, "s", is
  // taken. Without '=' the count stays huge and substr stops at the end of the argument.
  const std::string_view typed = arg.substr(2, arg.find('=') - 2);
  std::vector<std::string> matches;
  for (const Option& o : kOptions) {
    if (std::string_view(o.name).starts_with(typed)) matches.push_back(quoted(long_name(o)));
  }
  const std::string shown = quoted(arg.substr(0, arg.find('=')));
  // "--s" could be --spreadsheet-safe, --store or --serve, and all three are listed. An empty
  // name, as in "--=x", begins every long name and would list the whole table, so it is reported
  // as unknown instead.
  if (matches.size() > 1 && !typed.empty()) {
    return worded(_("option {0} is ambiguous: {1}"), {shown, listed(matches, _(" or "))});
  }
  return worded(_("unknown option {0}"), {shown}) + as_file;
}

// Checks the operands against the action; a usage error when there are too few or too many.
std::optional<Command> check_operands(const Command& c) {
  const Option* action = action_option(c.action);
  const std::size_t n = c.files.size();
  if (action == nullptr) {
    if (n > 0) return usage_error(worded(_("unexpected argument {0}"), {quoted(c.files[0])}));
    return std::nullopt;
  }
  // Messages name the action with its format where it takes one, as in "--export csv needs a
  // FILE".
  std::string shown = long_name(*action);
  if (action->value != nullptr) {
    shown.append(" ").append(kFormatNames[static_cast<std::size_t>(c.format)]);
  }
  if (n < action->min_operands) {
    return usage_error(worded(_("{0} needs {1}"), {shown, operands_needed(*action)}));
  }
  // The pages take a student file beside the applicants.
  const bool pages = c.action == Action::kExport && c.format == Format::kHtml;
  const std::size_t most = pages ? 2 : action->max_operands;
  // With more than `most` operands, the one at index `most` is the first too many, so the index is
  // within the list.
  if (n > most) return usage_error(worded(_("unexpected argument {0}"), {quoted(c.files[most])}));
  if (pages && c.output.empty()) return usage_error(_("--export html needs -o DIR"));
  return std::nullopt;
}

// Checks one given modifier against the action and format it was given with.
std::optional<Command> check_modifier(const Command& c, const Option& o) {
  // Actions have no applies_to and pass: finish sends every option given through here, not just
  // the modifiers.
  if (o.applies_to == 0) return std::nullopt;
  if ((o.applies_to & bit(c.action)) == 0) {
    return usage_error(
        worded(_("{0} applies only to {1}"), {long_name(o), actions_of(o.applies_to)}));
  }
  // The row's formats cannot express this, because they would be tested with --serve too, which
  // chooses no format.
  if (o.id == Id::kPublic && c.action == Action::kExport && c.format != Format::kHtml) {
    return usage_error(_("--public applies only to --serve and --export html"));
  }
  // Rows that limit the formats apply only to --export and --import, and both set c.format. With
  // the action checked above, the format compared here is the one that was asked for.
  if (o.formats != 0 && (o.formats & bit(c.format)) == 0) {
    return usage_error(worded(
        _("{0} applies only to {1} {2}"),
        {long_name(o), actions_of(o.applies_to), listed(format_names(o.formats), _(" or "))}));
  }
  return std::nullopt;
}

// Checks the operands and the modifiers against the action once every argument is read.
Command finish(Command c, const std::vector<Id>& given) {
  // The operands come first, so a line with both kinds of mistake is answered about its operands.
  // Among the modifiers the first wrong one, in the order typed, is reported.
  if (auto wrong = check_operands(c)) return *wrong;
  for (const Id id : given) {
    if (auto wrong = check_modifier(c, option(id))) return *wrong;
  }
  // Needs both options' final values, so it cannot be decided while either is being read: --bom
  // may come before or after --encoding.
  if (c.bom && c.encoding != Encoding::kUtf8) {
    return usage_error(
        worded(_("--bom goes only with UTF-8, not --encoding {0}"), {encoding_name(c.encoding)}));
  }
  return c;
}

// Sets the action an option asks for, and its format; a usage error when a second action is
// asked for or the format is not one of the action's.
std::optional<Command> take_action(Command& c, const Option& o, std::string_view value) {
  // kRunProgram is the state before any action is given. The same action may be repeated, and the
  // later format then stands.
  if (c.action != Action::kRunProgram && c.action != o.action) {
    // --copy is named where it is one of the two.
    const bool copy = c.action == Action::kCopy || o.action == Action::kCopy;
    // Every bit but the full-screen program's; bits that belong to no action's row are ignored by
    // actions_of, so the mask needs no upkeep when an action is added.
    const unsigned tools = ~bit(Action::kRunProgram);
    return usage_error(worded(_("only one of {0} may be given"),
                              {actions_of(copy ? tools : tools & ~bit(Action::kCopy))}));
  }
  c.action = o.action;
  if (o.value == nullptr) return std::nullopt;
  for (std::size_t f = 0; f < kFormatNames.size(); ++f) {
    // The name must be known and also allowed in this row: "html" is a format, but --import
    // refuses it.
    if (value == kFormatNames[f] && (o.formats & (1U << f)) != 0) {
      c.format = static_cast<Format>(f);
      return std::nullopt;
    }
  }
  return usage_error(worded(_("unknown format {0} for {1} ({2})"),
                            {quoted(value), long_name(o), formats_of(o.formats)}));
}

// Sets what a modifier with its value asks for; a usage error when the value is wrong.
std::optional<Command> take_modifier(Command& c, const Option& o, std::string_view value) {
  switch (o.id) {
    case Id::kDelimiter:
      if (value != "," && value != ";") {
        return usage_error(worded(_("--delimiter takes ',' or ';', not {0}"), {quoted(value)}));
      }
      // The value is exactly one character here, as anything but "," and ";" was refused above.
      c.delimiter = value[0];
      break;
    case Id::kOutput:
      // getopt_long accepts "--output=" as an argument that is present but empty. It is refused
      // because an empty c.output stands for no -o at all, which is how check_operands reads it.
      if (value.empty()) return usage_error(_("option '--output' needs a file name"));
      c.output = value;
      break;
    case Id::kBom: c.bom = true; break;
    case Id::kSpreadsheetSafe: c.spreadsheet_safe = true; break;
    case Id::kDryRun: c.dry_run = true; break;
    case Id::kIgnoreUnknownColumns: c.ignore_unknown_columns = true; break;
    case Id::kEncoding:
      if (const auto encoding = encoding_named(value)) {
        c.encoding = *encoding;
      } else {
        return usage_error(
            worded(_("--encoding takes utf-8, cp1251 or cp866, not {0}"), {quoted(value)}));
      }
      break;
    case Id::kAllowQuestionMarks: c.allow_question_marks = true; break;
    case Id::kForce: c.force = true; break;
    case Id::kStore:
      if (value.empty()) return usage_error(_("option '--store' needs a store URI"));
      c.store = value;
      break;
    case Id::kCreate: c.create = true; break;
    case Id::kListen: c.listen = value; break;
    case Id::kPublic: c.is_public = true; break;
    case Id::kQuiet: c.quiet = true; break;
    // Actions do not get here: take() sends rows with operands to take_action, and the parser
    // returns on --help and --version before calling take().
    default: break;
  }
  return std::nullopt;
}

// Sets what an option with its value asks for; a usage error when the value is wrong.
std::optional<Command> take(Command& c, const Option& o, std::string_view value) {
  if (o.operands != nullptr) return take_action(c, o, value);
  return take_modifier(c, o, value);
}

// The option table as getopt_long reads it.
struct GetoptTables {
  std::vector<::option> longs;
  std::string shorts;
};

GetoptTables getopt_tables() {
  GetoptTables t;
  // "-": operands come back in place as value 1, whatever POSIXLY_CORRECT says; ":": a
  // missing argument is told from an unknown option.
  t.shorts = "-:";
  for (std::size_t row = 0; row < std::size(kOptions); ++row) {
    const Option& o = kOptions[row];
    // The null flag makes getopt_long return the row's value instead of storing it. The names
    // point into the constant table, so they outlast these vectors.
    t.longs.push_back(
        {o.name, o.value != nullptr ? required_argument : no_argument, nullptr, value_of(row)});
    // A ':' after a letter tells getopt_long that it takes an argument; with the present table the
    // whole string is "-:o:hV".
    if (o.short_name != 0) t.shorts.append(1, o.short_name).append(o.value != nullptr ? ":" : "");
  }
  // getopt_long finds the end of the table by this row of zeros.
  t.longs.push_back({nullptr, 0, nullptr, 0});
  return t;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
  // getopt_long wants a program name first and NUL-terminated, writable strings, which a
  // string_view does not promise, so the arguments are copied.
  std::vector<std::string> storage{"applicants"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  // The pointers are taken only once storage is complete: growing the vector later could move the
  // strings and leave argv dangling.
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const GetoptTables tables = getopt_tables();
  const std::vector<::option>& longs = tables.longs;
  const std::string& shorts = tables.shorts;

  Command c;
  std::vector<Id> given;
  const int argc = static_cast<int>(storage.size());
  ::opterr = 0;
  ::optind = 0;  // glibc: start afresh, for a second line read by the same process
  for (;;) {
    // The argument getopt_long reads next: it moves on past a cluster of short options
    // ("-abc") only once the cluster is used up.
    const int before = std::max(::optind, 1);
    const int got = ::getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    // Returned at the end of the arguments or on "--"; what follows "--" is collected after the
    // loop.
    if (got == -1) break;
    if (got == 1) {
      c.files.emplace_back(::optarg);
      continue;
    }
    if (got == '?' || got == ':') {
      // Refused inside a cluster, optind has not moved and still points at the argument; otherwise
      // it is one past it. For "--check -xh", x is refused at 2 with h unread, so 2 stands; for
      // "--check --nope" optind goes from 2 to 3, and 3 - 1 is 2 again. The further 1 taken off
      // below accounts for the program name, which args does not hold.
      const int at = ::optind == before ? before : ::optind - 1;
      return usage_error(refusal(got, ::optopt, args, static_cast<std::size_t>(at - 1)));
    }
    // Whatever is left came from the tables, whose values are all made by value_of, so a row is
    // found.
    const Option& o = *option_of_value(got);
    // These win over whatever was read before and skip the final checks, but an earlier mistake
    // has already returned: "--help --nope" shows the help, "--nope --help" is a usage error.
    if (o.action == Action::kHelp || o.action == Action::kVersion) {
      Command now;
      now.action = o.action;
      return now;
    }
    // optarg is null for an option without an argument, and a string_view must not be built from
    // null.
    if (auto wrong = take(c, o, ::optarg != nullptr ? ::optarg : "")) return *wrong;
    given.push_back(o.id);
  }
  // Operands before "--" were collected in the loop as they came, so these follow them and the
  // order typed is kept.
  for (int i = ::optind; i < argc; ++i) c.files.emplace_back(argv[static_cast<std::size_t>(i)]);
  return finish(std::move(c), given);
}

Command parse_command_line(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  // Starts at 1 because the other overload puts in a program name of its own.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(args);
}

std::string help_text() {
  std::string out =
      _("Usage: applicants\n"
        "  or:  applicants --check FILE...\n"
        "  or:  applicants --export csv [--delimiter ';'] [--bom] [--spreadsheet-safe]\n"
        "                  [--encoding E] [-o OUT] FILE\n"
        "  or:  applicants --export xlsx [-o OUT.xlsx] FILE\n"
        "  or:  applicants --import csv [--dry-run] [--ignore-unknown-columns]\n"
        "                  [--encoding E] [--allow-question-marks] [--force]\n"
        "                  IN.csv OUT.dat\n"
        "  or:  applicants --copy FROM TO\n"
        "  or:  applicants --store URI\n"
        "  or:  applicants --serve [--listen HOST:PORT] [--public] [--quiet]\n"
        "                  SOURCE [STUDENTS]\n"
        "  or:  applicants --export html [--public] -o DIR SOURCE [STUDENTS]\n"
        "With no arguments, run the full-screen admissions-office program on this\n"
        "terminal; it loads bit.dat from the current directory at start. A FILE or IN\n"
        "of '-' is standard input; pipes are read to their end. Long options may be\n"
        "shortened to any unambiguous start (--vers). A file whose name begins with\n"
        "'-' goes after '--', which ends the options: applicants --check -- -x.dat\n"
        "\n");
  constexpr std::size_t kHelpColumn = 26;
  for (const Option& o : kOptions) {
    // Both forms are six columns wide, so the long names line up whether or not there is a short
    // one.
    std::string left = o.short_name != 0 ? std::string{' ', ' ', '-', o.short_name, ',', ' '}
                                         : std::string(6, ' ');
    left += long_name(o);
    if (o.value != nullptr) left.append(" ").append(o.value);
    if (o.operands != nullptr) left.append(" ").append(o.operands);
    // The help beside the option when there is room, else from the next line on.
    if (left.size() + 1 < kHelpColumn) {
      out += left + std::string(kHelpColumn - left.size(), ' ');
    } else {
      out += left + '\n' + std::string(kHelpColumn, ' ');
    }
    // The text is translated first and then indented after each line break, so a translation may
    // break its lines where it likes and still stay in the column.
    for (const char ch : std::string_view(_(o.help))) {
      out += ch;
      if (ch == '\n') out += std::string(kHelpColumn, ' ');
    }
    out += '\n';
  }
  out += '\n';
  out +=
      _("Exit status: 0 when all went well; 1 for a CSV file --import refuses or a\n"
        "failed workbook; 2 for a wrong command line; otherwise the program's error\n"
        "number modulo 256, e.g. 3 (error 1027) for a file that cannot be opened, 83\n"
        "(error 1107) for a line that is not a record of the file's kind.\n"
        "\n"
        "The CSV columns, the spreadsheet settings, the keys and the environment:\n"
        "man applicants\n");
  out += worded(_("Report bugs to: {0}\n"), {APPLICANTS_BUG_ADDRESS});
  return out;
}

}  // namespace applicants::cli
