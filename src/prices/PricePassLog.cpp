/*
 * Counts the rows of one price pass and decides which failures are worth a log line. Each ended
 * row adds to the counts and to the visited ids. A finished pass turns the counts into one line
 * and drops the remembered failures of ids it did not visit; both ways of ending a pass clear the
 * counts for the next.
 */
#include "prices/PricePassLog.h"

namespace tzm
{

std::string PricePassLog::RowEnded(const std::string& itemId, bool changed,
                                   const std::string& failure)
{
    ++m_items;
    m_visited.insert(itemId);
    if (changed)
        ++m_changed;
    if (failure.empty()) {
        ++m_read;
        m_said.erase(itemId);
        return {};
    }
    ++m_failed;
    // try_emplace leaves an existing entry alone, so `said` still holds the earlier text here: the
    // same text again returns nothing, a different one replaces it and is logged.
    auto [said, added] = m_said.try_emplace(itemId, failure);
    if (!added && said->second == failure)
        return {};
    said->second = failure;
    return failure;
}

std::string PricePassLog::PassDone()
{
    std::string line = "Done refreshing prices: " + std::to_string(m_items) +
                       (m_items == 1 ? " item, " : " items, ") + std::to_string(m_read) +
                       (m_read == 1 ? " price read (" : " prices read (") +
                       std::to_string(m_changed) + " changed), " + std::to_string(m_failed) +
                       " failed.";
    // Only the items still listed are remembered, so the memory follows the grid.
    for (auto it = m_said.begin(); it != m_said.end();) {
        if (m_visited.count(it->first) == 0)
            it = m_said.erase(it);
        else
            ++it;
    }
    StartNextPass();
    return line;
}

void PricePassLog::PassStopped()
{
    StartNextPass();
}

void PricePassLog::StartNextPass()
{
    m_visited.clear();
    m_items = m_read = m_changed = m_failed = 0;
}

} // namespace tzm
