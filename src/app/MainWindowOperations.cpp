/*
 * Carries an action runner's calls over to one window and its price pass, on the calling thread
 * and without a queue of its own, so that the runner has to know an abstract interface alone.
 */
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

    // The price pass tells its own messages; the action it ends has nothing more to say.
    void PricePass(const Action& /*action*/) override { m_prices.RunAndReport(); }
    void WaitAfterPricePass(const std::function<bool()>& quit) override
    {
        m_prices.WaitBeforeNextPass(quit);
    }
    std::string Listing(const Action& action) override { return RunListing(m_window, action); }
    // Null stands for a login that no listing followed, so the settings message is what gets
    // shown.
    void SettleLogin(const Action& action) override { tzm::SettleLogin(m_window, action, nullptr); }
    void Add(const Action& action) override { RunAdd(m_window, action); }
    void Delete(const Action& action) override
    {
        // The snipe stored when the user confirmed the delete, whatever row is selected by the
        // time this runs.
        RunChosenDelete(m_window, action, m_window.TakeChosenSnipe());
    }
    void Purge(const Action& action) override { RunPurge(m_window, action); }
    void Edit(const Action& action) override { RunEditSequence(m_window, action); }
    void Settings(const Action& action, const std::function<bool()>& stillWanted) override
    {
        RunGetSettings(m_window, action, stillWanted);
    }
    void Import(bool tovakList) override { RunImport(m_window, tovakList); }

private:
    // Both are borrowed: the window and the price pass must outlive this object.
    TForm1& m_window;
    tzm::PricePass& m_prices;
};

} // namespace

std::unique_ptr<ActionOperations> MakeWindowOperations(TForm1& window, PricePass& prices)
{
    return std::make_unique<WindowOperations>(window, prices);
}

} // namespace tzm
