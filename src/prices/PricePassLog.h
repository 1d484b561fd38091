#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tzm
{

// What the activity log keeps of the price passes, whose status texts come one per row: one line
// per pass with its counts, and a row's failure once per item, said again only when it changes or
// after the item was priced in between. Used by one pass at a time; not thread-safe by itself.
class PricePassLog
{
public:
    // A row that holds an item has ended: `failure` is empty when its price was read, otherwise
    // the failure as the log names it (by item number). Returns the line to log now, or "".
    std::string RowEnded(const std::string& itemId, bool changed, const std::string& failure);
    // The pass visited every row: its line. Items it did not visit are forgotten.
    std::string PassDone();
    // The pass ended early: its counts go; what was said of its items stays said.
    void PassStopped();

private:
    void StartNextPass();

    std::unordered_map<std::string, std::string> m_said; // item id -> the failure logged for it
    std::unordered_set<std::string> m_visited;           // item ids of the pass under way
    std::size_t m_items = 0;
    std::size_t m_read = 0;
    std::size_t m_changed = 0;
    std::size_t m_failed = 0;
};

} // namespace tzm
