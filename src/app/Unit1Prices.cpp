// TForm1 as the price refresh sees it (PriceHost): the grid rows, the High Bid cells, the status
// panel and the schedule.

#include "app/Unit1.h"

#include "platform/GuiThread.h"
#include "prices/PricePass.h"
#include "snipes/ColumnLayout.h"
#include "text/Latin1.h"

namespace tzm
{

QWidget* TForm1::PriceWindow()
{
    return this;
}

int TForm1::PriceGridRowCount() const
{
    return m_grid->GridRowCount();
}

PriceRow TForm1::PriceGridRow(int gridRow) const
{
    PriceRow out;
    if (const GridRow* row = m_grid->Row(gridRow)) {
        out.itemId = ToLatin1(row->cells[GridColumn::ItemId]);
        out.highBidEmpty = row->cells[GridColumn::HighBid].isEmpty();
        out.endTime = row->endTime;
    }
    return out;
}

bool TForm1::WriteHighBid(int gridRow, std::string_view itemId, std::string_view text, bool isPrice)
{
    const GridRow* row = m_grid->Row(gridRow);
    if (row == nullptr || row->cells[GridColumn::ItemId] != FromLatin1(itemId))
        return false;
    // A row without a Time To End was not filled by the listing; its High Bid stays.
    if (isPrice && row->cells[GridColumn::TimeToEnd].isEmpty())
        return false;
    const QString value = FromLatin1(text);
    if (row->cells[GridColumn::HighBid] == value)
        return false;
    m_grid->SetCell(gridRow, GridColumn::HighBid, value);
    return true;
}

void TForm1::RepaintHighBids()
{
    StringGrid1->viewport()->update();
}

std::int64_t TForm1::PriceServiceNow() const
{
    return ServiceNowSeconds();
}

void TForm1::PostPriceStatus(const std::string& latin1Text, PriceTextUse use)
{
    const QString text = FromLatin1(latin1Text);
    const bool shown = use != PriceTextUse::LogOnly;
    const bool logged = use != PriceTextUse::StatusOnly;
    // Through the GUI thread's queue even for the log alone, so that it keeps the texts' order.
    if (IsGuiThread()) {
        ShowStatusText(0, text, shown, logged);
        return;
    }
    PostToGui(this, [this, text, shown, logged] { ShowStatusText(0, text, shown, logged); });
}

bool TForm1::VariableRefreshOn() const
{
    return m_state.VariableRefresh.load();
}

std::int32_t TForm1::LastPriceRefreshAt() const
{
    return m_state.LastPriceRefresh.load();
}

void TForm1::SetLastPriceRefreshAt(std::int32_t serviceSeconds)
{
    m_state.LastPriceRefresh = serviceSeconds;
}

void TForm1::ApplyRefreshChoice(const RefreshChoice& choice)
{
    // The price timer and the pass read these atomics on their own threads; no lock needed.
    m_state.VariableRefresh = choice.variableRefresh;
    m_state.RefreshIntervalSeconds = choice.intervalSeconds;
}

} // namespace tzm
