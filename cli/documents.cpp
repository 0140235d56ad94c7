// tallyvar_documents COMPLETION MAN-INCLUDE: writes, from the subcommand
// table and each row's declaration, the bash completion of tallyvar and the
// help2man include that adds every subcommand's --help to the man page. Both
// come from the argument layer at build time, so neither can drift from it.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/subcommand.h"

namespace {

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The rows declared one word below parent ("" for the top level).
std::vector<std::string> Children(const std::string& parent) {
  std::vector<std::string> names;
  const std::string prefix = parent.empty() ? "" : parent + " ";
  for (const Subcommand& row : Subcommands()) {
    const std::string name = row.name;
    if (row.declare == nullptr || name.compare(0, prefix.size(), prefix) != 0 ||
        name.find(' ', prefix.size()) != std::string::npos)
      continue;
    names.push_back(name.substr(prefix.size()));
  }
  return names;
}

// "licence verify" as the completion's path, "/licence/verify".
std::string PathOf(const std::string& name) {
  std::string path = "/" + name;
  for (char& c : path)
    if (c == ' ') c = '/';
  return path;
}

std::string Completion() {
  std::string known;  // every declared row's path
  std::string cases;
  std::vector<std::string> top = Children("");
  top.insert(top.end(), {"help", "-h", "--help", "-V", "--version"});
  cases += "    '') words='" + Join(top) + "' ;;\n";
  cases += "    /help*) words='" + Join(Children("")) + "' ;;\n";
  for (const Subcommand& row : Subcommands()) {
    if (row.declare == nullptr) continue;
    const std::string path = PathOf(row.name);
    known += (known.empty() ? "" : "|") + path;
    std::vector<std::string> words = Children(row.name);
    const std::vector<std::string> options = OptionsOf(Subcommands(), row.name);
    words.insert(words.end(), options.begin(), options.end());
    cases += "    " + path + ") words='" + Join(words) + "' ;;\n";
  }
  return "# bash completion for tallyvar: its subcommands and their options.\n"
         "# Generated from the command line's own declarations (cli/documents.cpp).\n"
         "_tallyvar() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} path= words= i\n"
         "  # The subcommand typed so far: the words that name one, from the top.\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case $path/${COMP_WORDS[i]} in\n"
         "      " + known + "|/help) path+=/${COMP_WORDS[i]} ;;\n"
         "    esac\n"
         "  done\n"
         "  case $path in\n" +
         cases +
         "  esac\n"
         "  # Operands are files: an empty answer falls back to file names.\n"
         "  [[ $cur == -* || -z $path || $path == /help* || $words != -* ]] || words=\n"
         "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "}\n"
         "complete -o default -F _tallyvar tallyvar\n";
}

// text as roff lines: backslashes and a leading '.' or '\'' kept literal.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string HelpOf(const std::string& name) {
  std::vector<std::string> args = {"tallyvar"};
  std::istringstream words(name);
  for (std::string word; words >> word;) args.push_back(word);
  args.push_back("--help");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  std::istringstream in;
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  if (RunTallyvar(static_cast<int>(argv.size()), argv.data(), io) != 0) {
    std::cerr << "tallyvar_documents: 'tallyvar " << name << " --help' failed: " << err.str();
    std::exit(1);
  }
  return out.str();
}

std::string ManInclude() {
  std::string out = "[SUBCOMMANDS]\nEach subcommand's own help, as 'tallyvar help SUBCOMMAND' prints it.\n";
  for (const Subcommand& row : Subcommands()) {
    if (row.declare == nullptr) continue;
    out += ".SS \"tallyvar " + std::string(row.name) + "\"\n.nf\n" + Roff(HelpOf(row.name)) + ".fi\n";
  }
  out +=
      "[SEE ALSO]\n"
      "The README and docs/licence-format.md, installed in the documentation folder\n"
      "(share/doc/tallyvar).\n";
  return out;
}

bool Write(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (file) return true;
  std::cerr << "tallyvar_documents: " << path << " could not be written\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tallyvar_documents COMPLETION MAN-INCLUDE\n";
    return 64;
  }
  return Write(argv[1], Completion()) && Write(argv[2], ManInclude()) ? 0 : 1;
}
