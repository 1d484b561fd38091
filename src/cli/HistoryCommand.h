#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "history/HistoryStore.h"

namespace tzm::cli
{

// tovak-cli history: the finished snipes from the history file, without the service.
int RunHistory(const Invocation& run, std::FILE* out, std::FILE* err);

// What it prints, as UTF-8 lines: a line per snipe, one JSON object per line, or CSV with a
// header line. withUser: the line names the account (every account is shown).
std::string HistoryText(const std::vector<history::FinishedSnipe>& snipes, bool withUser);
std::string HistoryJsonLines(const std::vector<history::FinishedSnipe>& snipes);
std::string HistoryCsv(const std::vector<history::FinishedSnipe>& snipes);

// A Latin-1 text as a JSON string: control characters (C0, DEL, C1) as \u escapes.
std::string JsonStringOf(const std::string& latin1);

} // namespace tzm::cli
