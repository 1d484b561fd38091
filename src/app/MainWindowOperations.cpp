#include "app/MainWindowOperations.h"

#include "app/Unit1.h"
#include "prices/PricePass.h"
#include "service/ActionReport.h"
#include "service/SettingsOperation.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{
namespace
{

class WindowOperations final : public ActionOperations
{
public:
    WindowOperations(TForm1& window, tzm::PricePass& prices) : m_window(window), m_prices(prices) {}

    void PricePass(const Action& action) override
    {
        const ActionScope scope(action);
        m_prices.RunAndReport();
    }
    void WaitAfterPricePass(const std::function<bool()>& quit) override
    {
        m_prices.WaitBeforeNextPass(quit);
    }
    std::string Listing(const Action& action) override
    {
        const ActionScope scope(action);
        return RunListing(m_window);
    }
    void SettleLogin(const Action& action) override
    {
        const ActionScope scope(action);
        tzm::SettleLogin(m_window, nullptr);
    }
    void Add(const Action& action) override
    {
        const ActionScope scope(action);
        RunAdd(m_window);
    }
    void Delete(const Action& action) override
    {
        const ActionScope scope(action);
        RunChosenDelete(m_window, m_window.TakeChosenSnipe());
    }
    void Purge(const Action& action) override
    {
        const ActionScope scope(action);
        RunPurge(m_window);
    }
    void Edit(const Action& action) override
    {
        const ActionScope scope(action);
        RunEditSequence(m_window);
    }
    void Settings(const Action& action, const std::function<bool()>& stillWanted) override
    {
        const ActionScope scope(action);
        RunGetSettings(m_window, stillWanted);
    }
    void Import(bool tovakList) override { RunImport(m_window, tovakList); }

private:
    TForm1& m_window;
    tzm::PricePass& m_prices;
};

} // namespace

std::unique_ptr<ActionOperations> MakeWindowOperations(TForm1& window, PricePass& prices)
{
    return std::make_unique<WindowOperations>(window, prices);
}

} // namespace tzm
