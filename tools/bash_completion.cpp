#include <string>

#include "tools/describe.h"

namespace tools {

namespace {

// The script's fixed part: it finds the argument being completed in the
// line itself, so it works whether or not "=" breaks words in this shell
// (COMP_WORDBREAKS), and matches by prefix without expanding any word.
constexpr const char* kHead = R"(# bash completion for quorl, generated from its option table.

# Adds $1 before each of the words after $2 that starts with $2, to COMPREPLY.
_quorl_offer() {
  local lead=$1 prefix=$2 word
  shift 2
  for word in "$@"; do
    [[ $word == "$prefix"* ]] && COMPREPLY+=("$lead$word")
  done
}

# The same for the directories (-d) or files (-f) whose names start with $3.
_quorl_offer_paths() {
  local lead=$1 kind=$2 prefix=$3 path
  compopt -o filenames 2>/dev/null
  while IFS= read -r path; do
    COMPREPLY+=("$lead$path")
  done < <(compgen "$kind" -- "$prefix")
}

_quorl() {
  COMPREPLY=()
  local line=${COMP_LINE:0:COMP_POINT}
  local argument=${line##*[[:space:]]}
  if [[ $argument == --*=* ]]; then
    local option=${argument%%=*} value=${argument#*=} lead=""
    # Without "=" among the word breaks, the whole argument is replaced.
    [[ $COMP_WORDBREAKS == *=* ]] || lead="$option="
    case $option in
)";

constexpr const char* kMiddle = R"(    esac
    return 0
  fi
  if [[ -z $argument || $argument == -* || $argument == /* ]]; then
)";

constexpr const char* kTail = R"(    # An option that takes a value is completed up to its "=".
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
  fi
  return 0
}

complete -o default -F _quorl quorl
)";

// Appends a blank and the word, single-quoted for the shell.
void AppendQuoted(const std::string& word, std::string& out) {
  out += " '";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
}

}  // namespace

std::string BashCompletion(const driver::OptionTable& table) {
  std::string script = kHead;
  for (const driver::OptionSpec& spec : table) {
    if (spec.value.empty()) continue;
    std::string values;
    if (!spec.choices.empty()) {
      std::string words;
      for (const std::string& choice : spec.choices) AppendQuoted(choice, words);
      values = "_quorl_offer \"$lead\" \"$value\"" + words;
    } else if (spec.value == "DIR") {
      values = "_quorl_offer_paths \"$lead\" -d \"$value\"";
    } else if (spec.value == "FILE") {
      values = "_quorl_offer_paths \"$lead\" -f \"$value\"";
    } else {
      continue;
    }
    script += "      --" + spec.name + ") " + values + " ;;\n";
  }
  script += kMiddle;
  // The demo's own first argument, then the port's options.
  std::string words = " -L '-?' '/?'";
  for (const driver::OptionSpec& spec : table) AppendQuoted("--" + spec.name + (spec.value.empty() ? "" : "="), words);
  script += "    _quorl_offer \"\" \"$argument\"" + words + "\n";
  script += kTail;
  return script;
}

}  // namespace tools
